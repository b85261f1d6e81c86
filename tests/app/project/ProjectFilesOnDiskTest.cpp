// Projects against what users' disks hold: autosave retried while a full disk keeps a change
// unwritten, leftovers of cut writes, archives imported onto a disk that fills, and archives that
// carry collection files their scene does not use.
#include "FakeTimers.h"
#include "LogCapture.h"
#include "PanelsTestSupport.h"
#include "ProjectTestSupport.h"
#include "SmallDisk.h"
#include "ZipBuilder.h"

#include "home/ImportProjectFile.h"
#include "media/MediaStoreNotifier.h"
#include "project/CurrentProjectNotifier.h"
#include "project/SaveStateNotifier.h"
#include "show/SceneNotifier.h"
#include "widgets/MessagePlace.h"

#include <QDirIterator>
#include <QRandomGenerator>

namespace brivon::testing {
namespace {

using namespace std::chrono_literals;

// The disk is mounted before anything is written under the media root.
struct SmallMediaDisk {
    MediaRoot media;
    SmallDisk disk{media.root()};
    std::shared_ptr<FakeTimers> timers = std::make_shared<FakeTimers>();
};

class ProjectsOnASmallDisk : protected SmallMediaDisk, public PanelFixture {
protected:
    ProjectsOnASmallDisk()
        : PanelFixture({mediaRootProvider.overrideWithValue(media.root()), oneShotTimersProvider.overrideWithValue(timers)}) {
        await(container.notifier(mediaStoreProvider).init());
        MessagePlace::install(host, [this](const QString& text) { messages << text; });
    }

    CurrentProjectNotifier& current() { return container.notifier(currentProjectProvider); }
    bool pending() { return container.read(saveStateProvider); }
    std::shared_ptr<ProjectStore> store() { return container.read(projectStoreProvider); }
    QString documentOf(const QString& id) const { return "projects/" + id + "/project.json"; }
    std::size_t savedLayers(const QString& id) { return await(store()->load(id))->scene->mappings.size(); }

    QStringList messages;
};

TEST_F(ProjectsOnASmallDisk, AFailedAutosaveIsTriedAgainEveryFiveSecondsAndLoggedOnce) {
    const ProjectPtr show = await(store()->create("Show"));
    await(current().open(show->id));
    const QByteArray saved = media.read(documentOf(show->id));
    LogCapture log;
    disk.fill();
    for (int i = 0; i < 5; ++i) controller().addBlank();
    timers->advance(CurrentProjectNotifier::autosaveDelay);
    // The failed autosave starts the retry's timer.
    int started = timers->started();
    ASSERT_TRUE(runUntil([&] { return timers->started() == started + 1; }));
    EXPECT_EQ(log.lines().filter("[project] autosave:").size(), 1);

    // Still full: the retry fails quietly and waits again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        started = timers->started();
        timers->advance(CurrentProjectNotifier::retryDelay - 1ms);
        EXPECT_EQ(timers->started(), started) << "not before five seconds";
        timers->advance(1ms);
        ASSERT_TRUE(runUntil([&] { return timers->started() == started + 1; }));
        EXPECT_TRUE(pending());
        EXPECT_EQ(media.read(documentOf(show->id)), saved);
    }
    EXPECT_EQ(log.lines().filter("[project]").size(), 1) << log.lines().join("\n").toStdString();

    // Room again, and no new edit: the next retry writes the waiting change.
    disk.empty();
    timers->advance(CurrentProjectNotifier::retryDelay);
    ASSERT_TRUE(runUntil([&] { return !pending(); }));
    EXPECT_EQ(savedLayers(show->id), 5u);
    started = timers->started();
    timers->advance(CurrentProjectNotifier::retryDelay * 2);
    drainEvents();
    EXPECT_EQ(timers->started(), started) << "nothing waits, nothing is tried";
    EXPECT_EQ(log.lines().filter("[project]").size(), 1);
}

TEST_F(ProjectsOnASmallDisk, ImportFailuresReadAsWhatWentWrongAndABadArchiveAsNoProjectFile) {
    const QString notAnArchive = media.write(media.outside() + "/notes.brvn", "plain text, no ZIP");
    // Media that do not compress, larger than the disk: it fills while they are unpacked.
    QByteArray film(2 << 20, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(film.data()), film.size() / 4);
    const ProjectPtr archived = await(store()->create("Archived"));
    const QByteArray document = media.read(documentOf(archived->id));
    await(store()->remove(archived->id));
    const QString big = media.outside() + "/big.brvn";
    ZipBuilder().file("project.json", document).file("media/film.mp4", film, false).write(big);

    const struct {
        QString archive;
        QString message;
    } cases[] = {
        {notAnArchive, "Could not open: \"notes.brvn\" is not a Brivon project file."},
        {media.outside() + "/missing.brvn", "Could not open: The file \"missing.brvn\" was not found."},
        {big, "Could not open: The disk is full."},
    };
    // Where no small disk could be mounted, a file-size limit stands in for it.
    if (!disk.isTmpfs()) disk.fill();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive.toStdString());
        messages.clear();
        LogCapture log;
        await(importProjectFile(&host, container, c.archive));
        EXPECT_EQ(messages, QStringList{c.message});
        EXPECT_TRUE(log.lines().filter("Unknown error").isEmpty()) << log.lines().join("\n").toStdString();
    }
    disk.empty();
    EXPECT_TRUE(QDir(media.path("projects")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty())
        << "the half-made project goes";
}

class ProjectFilesOnDisk : public ProjectFixture {};

TEST_F(ProjectFilesOnDisk, LeftoversOfCutWritesGoWhenTheirProjectIsListedOrOpened) {
    const ProjectPtr listed = created("Listed");
    const ProjectPtr opened = created("Opened");
    const QByteArray cut(4096, 'c');
    const QStringList kept{".notes.txt.0badf00d.tmp", ".project.json.tmp", "project.json.1a2b3c4d.tmp", "project.json"};
    for (const ProjectPtr& project : {listed, opened}) {
        const QString folder = "projects/" + project->id + "/";
        media.write(folder + ".project.json.1a2b3c4d.tmp", cut);
        media.write(folder + ".project.json.00ff00ff.tmp", cut);
        for (const QString& name : kept.mid(0, 3)) media.write(folder + name, "not a leftover of the writer");
    }
    const auto filesOf = [&](const ProjectPtr& project) {
        QStringList files = QDir(media.path("projects/" + project->id)).entryList(QDir::Files | QDir::Hidden);
        files.sort();
        return files;
    };
    QStringList expected = kept;
    expected.sort();

    EXPECT_EQ(await(store.list()).size(), 2u);
    EXPECT_EQ(filesOf(listed), expected);
    EXPECT_EQ(filesOf(opened), expected);

    for (const ProjectPtr& project : {listed, opened})
        media.write("projects/" + project->id + "/.project.json.deadbeef.tmp", cut);
    EXPECT_EQ(await(store.load(opened->id))->name, "Opened");
    EXPECT_EQ(filesOf(opened), expected);
    EXPECT_EQ(filesOf(listed).size(), expected.size() + 1) << "only the opened project is touched";
}

TEST_F(ProjectFilesOnDisk, AnArchiveWritesOnlyTheCollectionFilesItsSceneUses) {
    const ProjectPtr show = withScene(created("Show"), Scene::defaultScene()->copyWith(
                                                           {.mappings = std::vector{layerShowing(
                                                                "l1", LibraryPaint::make("water/waves"),
                                                                {clipShowing("c1", LibraryPaint::make("fire/flame", LibraryKind::image))})}}));
    const QByteArray document = media.read(documentOf(show->id));
    await(store.remove(show->id));
    const QString archive = media.outside() + "/show.brvn";
    ZipBuilder()
        .file("project.json", document)
        .file("collections/water/waves.mp4", "waves")
        .file("collections/water/waves.jpg", "waves preview")
        .file("collections/fire/flame.png", "flame")
        .file("collections/fire/flame.jpg", "flame preview")
        .file("collections/catalog.json", "a planted catalogue")
        .file("collections/./catalog.json", "a planted catalogue")
        .file("collections/water/unused.mp4", "not in the scene")
        .file("collections/elsewhere/x.jpg", "not in the scene")
        .write(archive);

    const ProjectPtr imported = await(store.importFromFile(archive));
    EXPECT_EQ(imported->name, "Show");
    const QString collections = media.path("collections");
    QStringList files;
    QDirIterator it(collections, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files.append(it.next().mid(collections.size() + 1));
    files.sort();
    EXPECT_EQ(files, (QStringList{"fire/flame.jpg", "fire/flame.png", "water/waves.jpg", "water/waves.mp4"}));
    EXPECT_EQ(media.read("collections/fire/flame.png"), "flame");
}

}  // namespace
}  // namespace brivon::testing
