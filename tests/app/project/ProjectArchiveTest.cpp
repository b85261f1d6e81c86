#include "ProjectTestSupport.h"
#include "ZipBuilder.h"

#include "media/ScenePaths.h"
#include "model/FormatError.h"

#include <sys/stat.h>

#include <cstdint>
#include <map>

namespace brivon::testing {
namespace {

class ProjectArchiveTest : public ProjectFixture {
protected:
    QString archive(const QString& name = QStringLiteral("show.brvn")) const { return media.outside() + u'/' + name; }

    // A valid document of a stored project, as archives carry it.
    QByteArray document() {
        if (document_.isEmpty()) {
            const ProjectPtr show = created("Archived");
            document_ = media.read(documentOf(show->id));
            await(store.remove(show->id));
        }
        return document_;
    }

    // Expects the import to fail with that message and to leave every file as it was.
    void expectRefused(const ZipBuilder& zip, const QString& message, char nulStandIn = 0) {
        zip.write(archive(), nulStandIn);
        const QStringList before = media.allFiles();
        const QStringList entriesBefore = rootEntries();
        try {
            await(store.importFromFile(archive()));
            ADD_FAILURE() << "imported: " << message.toStdString();
        } catch (const FormatError& error) {
            EXPECT_EQ(QString::fromUtf8(error.what()), message);
        }
        EXPECT_EQ(media.allFiles(), before) << message.toStdString();
        EXPECT_TRUE(QDir(media.path("projects")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
        EXPECT_EQ(rootEntries(), entriesBefore) << "no staging folder stays";
    }

    // The names in the media root, hidden ones included.
    QStringList rootEntries() const {
        return QDir(media.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

    QByteArray document_;
};

TEST_F(ProjectArchiveTest, ExportAndImportCarryTheProjectAndItsSharedMedia) {
    const ProjectPtr show = created("Show");
    const QString own = ProjectStore::mediaDirOf(show->id) + "/wall.png";
    media.write(own, "wall");
    const MediaItem photo = await(library->import(media.write(media.outside() + "/photo.png", "photo")));
    media.write("collections/water/waves.mp4", "waves");
    media.write("collections/water/waves.jpg", "preview");
    withScene(show, Scene::defaultScene()->copyWith(
                        {.mappings = std::vector{layerShowing("l1", ImagePaint::make(own), {clipShowing("c1", ImagePaint::make(photo.path()))}),
                                                 layerShowing("l2", ImagePaint::make(photo.path())),
                                                 layerShowing("l3", LibraryPaint::make("water/waves")),
                                                 layerShowing("l4", ImagePaint::make("library/00000000000000000000000000000000.png"))}}));

    media.write(archive(), "an older archive");
    await(store.exportToFile(show->id, archive()));
    QStringList entries = entriesOf(archive());
    entries.sort();
    QStringList expected{"collections/water/waves.jpg", "collections/water/waves.mp4", "media/wall.png", "project.json",
                         photo.path()};
    expected.sort();
    EXPECT_EQ(entries, expected);
    EXPECT_FALSE(QFileInfo::exists(archive() + ".part"));

    // On another machine, which already has its own copy of the collection item.
    MediaRoot other;
    other.write("collections/water/waves.mp4", "local waves");
    auto otherLibrary = std::make_shared<MediaLibrary>(other.store());
    ProjectStore otherStore(other.store(), otherLibrary, [] { return englishMessages(); });
    const ProjectPtr first = await(otherStore.importFromFile(archive()));
    const ProjectPtr second = await(otherStore.importFromFile(archive()));

    EXPECT_NE(first->id, second->id);
    EXPECT_EQ(first->name, "Show");
    EXPECT_EQ(first->createdAt, show->createdAt);
    const QString moved = ProjectStore::mediaDirOf(first->id) + "/wall.png";
    EXPECT_EQ(mediaPathsOf(*first->scene).front(), moved);
    EXPECT_EQ(other.read(moved), "wall");
    EXPECT_EQ(mediaPathsOf(*await(otherStore.load(first->id))->scene).front(), moved);
    EXPECT_EQ(other.read(photo.path()), "photo");
    EXPECT_EQ(otherLibrary->items().size(), 1u) << "library media are stored once";
    EXPECT_EQ(other.read("collections/water/waves.mp4"), "local waves");
    EXPECT_EQ(other.read("collections/water/waves.jpg"), "preview");
    EXPECT_EQ(await(otherStore.list()).size(), 2u);
}

TEST_F(ProjectArchiveTest, HostileEntryNamesAreRefusedBeforeAnythingIsWritten) {
    const QString invalid = QStringLiteral("Caminho inválido no arquivo .brvn: ");
    for (const QString name : {"../x", "a/../../x", "a\\..\\x", "/etc/x", "\\x", "C:\\x", "C:/x", "media\\x.png"}) {
        SCOPED_TRACE(name.toStdString());
        expectRefused(ZipBuilder().file("project.json", document()).file("media/good.png", "good").file(name, "bad"),
                      invalid + name);
    }
    expectRefused(ZipBuilder().file("project.json", document()).link("media/link.png", "/etc/passwd"),
                  invalid + "media/link.png");
    // The ZIP reader turns a NUL in a name into a space, so nothing after it can hide.
    expectRefused(ZipBuilder().file("project.json", document()).file("media/x.png#/../../../evil", "nul"),
                  invalid + "media/x.png /../../../evil", '#');
}

TEST_F(ProjectArchiveTest, ArchivesWithoutADocumentOrTooLargeAreRefused) {
    expectRefused(ZipBuilder().file("show/project.json", document()), "Arquivo .brvn sem project.json");
    expectRefused(ZipBuilder().file("project.json", QByteArray(document()).replace("\"version\": 1", "\"version\": 2")),
                  "Projeto de versão 2 não suportado");
    expectRefused(ZipBuilder().file("project.json", document()).file("media/bomb.bin", QByteArray(20 << 20, '\0')),
                  "[project] arquivo .brvn recusado: media/bomb.bin se expande demais (20971520 bytes)");

    media.write(archive(), "not a zip file at all");
    EXPECT_THROW(await(store.importFromFile(archive())), FormatError);
}

TEST_F(ProjectArchiveTest, SizesTheDirectoryGetsWrongAreRefusedAndNothingIsKept) {
    const QString refused = QStringLiteral("[project] arquivo .brvn recusado: ");
    // Two entries under the ratio floor, together far beyond the ratio, which a size past 2^63
    // before them used to cancel out.
    const QByteArray zeros(1 << 20, '\0');
    auto bomb = [&](ZipBuilder zip) {
        return zip.file("project.json", document()).file("media/a.bin", zeros).file("media/b.bin", zeros);
    };
    const std::uint64_t wrapping = ~std::uint64_t{0} - (2u << 20) + 1;
    expectRefused(bomb(ZipBuilder().folder("media/").declaring(wrapping)),
                  refused + QStringLiteral("a pasta media/ declara %1 bytes").arg(wrapping));
    expectRefused(bomb(ZipBuilder().file("collections/x/y.mp4", "y", false).declaring(wrapping)),
                  refused + QStringLiteral("collections/x/y.mp4 grande demais (%1 bytes)").arg(wrapping));
    expectRefused(ZipBuilder().file("project.json", document()).folder("media/").declaring(1),
                  refused + "a pasta media/ declara 1 bytes");
    expectRefused(bomb(ZipBuilder()),
                  refused + QStringLiteral("o conteúdo se expande demais (%1 bytes)").arg(zeros.size() + document().size()));

    // The data is counted as it comes, whatever the header says; library media too.
    const QByteArray big(3 << 20, 'x');
    expectRefused(ZipBuilder().file("project.json", document()).file("media/own.png", "own").file("library/0123.png", big).declaring(1000),
                  refused + "library/0123.png é maior do que declara");
    expectRefused(ZipBuilder().file("project.json", document()).file("media/big.bin", big).declaring(1000),
                  refused + "media/big.bin é maior do que declara");
}

// Points the system's temporary folder elsewhere for as long as it lives.
class SystemTemporaryFolder {
public:
    SystemTemporaryFolder() : wasSet_(qEnvironmentVariableIsSet("TMPDIR")), old_(qgetenv("TMPDIR")) {
        qputenv("TMPDIR", QFile::encodeName(folder_.path()));
    }
    ~SystemTemporaryFolder() {
        if (wasSet_)
            qputenv("TMPDIR", old_);
        else
            qunsetenv("TMPDIR");
    }
    bool isEmpty() const { return QDir(folder_.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

private:
    QTemporaryDir folder_;
    bool wasSet_;
    QByteArray old_;
};

TEST_F(ProjectArchiveTest, LibraryMediaAreStagedInAPrivateFolderUnderTheMediaRoot) {
    const SystemTemporaryFolder systemTemp;
    // The folders of the media root and their modes, as the library sees them while it imports.
    std::map<QString, mode_t> seen;
    const state::Subscription listening = library->addListener([&] {
        for (const QString& name : rootEntries()) {
            struct stat status {};
            if (::stat(QFile::encodeName(media.path(name)).constData(), &status) == 0) seen[name] = status.st_mode & 07777;
        }
    });
    ZipBuilder().file("project.json", document()).file("library/0123.png", "shared").write(archive());
    await(store.importFromFile(archive()));

    seen.erase("library");
    seen.erase("projects");
    ASSERT_EQ(seen.size(), 1u) << "one staging folder";
    EXPECT_EQ(seen.begin()->second, 0700u);
    EXPECT_EQ(rootEntries(), (QStringList{"library", "projects"})) << "and it is gone";
    EXPECT_TRUE(systemTemp.isEmpty());
    EXPECT_EQ(library->items().size(), 1u);
}

TEST_F(ProjectArchiveTest, OddButHarmlessNamesAreImported) {
    ZipBuilder()
        .file("project.json", document())
        .folder("media/")
        .file("a..b/c", "dots")
        .file("C:x", "drive-like")
        .file("./media//clip.mp4", "clip")
        .write(archive());
    const ProjectPtr project = await(store.importFromFile(archive()));
    EXPECT_EQ(media.read(store.dirOf(project->id) + "/a..b/c"), "dots");
    EXPECT_EQ(media.read(store.dirOf(project->id) + "/C:x"), "drive-like");
    EXPECT_EQ(media.read(store.dirOf(project->id) + "/media/clip.mp4"), "clip");
}

TEST_F(ProjectArchiveTest, AFailedImportRemovesItsHalfMadeProject) {
    ZipBuilder()
        .file("project.json", document())
        .file("media/own.png", "own")
        .file("library/0123.png", "shared")
        .write(archive());
    media.write("library", "a file where the library folder should be");
    EXPECT_ANY_THROW(await(store.importFromFile(archive())));
    EXPECT_TRUE(QDir(media.path("projects")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_EQ(rootEntries(), (QStringList{"library", "projects"})) << "no staging folder stays";
}

TEST_F(ProjectArchiveTest, AFailedExportLeavesTheOldArchive) {
    media.write(archive(), "old");
    EXPECT_ANY_THROW(await(store.exportToFile("lq-qqqqqq", archive())));
    EXPECT_EQ(media.read(archive()), "old");
    EXPECT_FALSE(QFileInfo::exists(archive() + ".part"));
}

}  // namespace
}  // namespace brivon::testing
