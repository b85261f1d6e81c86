/*
 * Runs a real ProjectStore against a media root on disk and checks what it writes, lists, copies,
 * deletes and refuses. The tests create or save through the store and then read project.json as
 * raw bytes, or they write altered documents straight to disk and ask the store to list or load
 * them. Saves are made to fail by a file-size limit or by a number that JSON cannot hold, and the
 * previous document has to survive byte for byte. The last tests need no store: they pin the form
 * of project ids and the reading of dates.
 */
#include "ProjectTestSupport.h"

#include "media/ScenePaths.h"
#include "model/FormatError.h"
#include "model/SceneJsonWriter.h"
#include "model/TextPaint.h"
#include "project/ProjectId.h"

#include <QRegularExpression>
#include <QThread>

#include <csignal>
#include <limits>
#include <sys/resource.h>

namespace brivon::testing {
namespace {

using ProjectStoreTest = ProjectFixture;

TEST_F(ProjectStoreTest, CreatesListsAndLoadsProjects) {
    // Listing comes before the first create, so a missing projects folder has to read as an empty
    // list and not as an error.
    EXPECT_TRUE(await(store.list()).empty()) << "no projects folder yet";
    const ProjectPtr show = created("Show");
    EXPECT_TRUE(isValidProjectId(show->id));
    EXPECT_EQ(show->createdAt, show->updatedAt);
    ASSERT_EQ(show->scene->outputs.size(), 1u);
    EXPECT_EQ(show->scene->outputs[0]->id, "out-1");
    EXPECT_EQ(show->scene->outputs[0]->name, "Output 1");
    EXPECT_EQ(show->scene->resolution(), QSizeF(1920, 1080));
    EXPECT_TRUE(QFileInfo(media.path("projects/" + show->id + "/media")).isDir());

    const QString text = QString::fromUtf8(media.read(documentOf(show->id)));
    // Pins the order of the keys, the two-space indentation and the date form: exactly three
    // fractional digits and no zone designator. Only the start of the document is matched, so the
    // scene's own content is free to change.
    const QRegularExpression form(
        R"(^\{\n  "version": 1,\n  "id": "[^"]+",\n  "name": "Show",\n  "createdAt": "\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}",\n  "updatedAt": "[^"]+",\n  "scene": \{)");
    EXPECT_TRUE(form.match(text).hasMatch()) << text.left(300).toStdString();

    const ProjectPtr loaded = await(store.load(show->id));
    EXPECT_EQ(loaded->name, "Show");
    EXPECT_EQ(loaded->createdAt, show->createdAt);
    const std::vector<ProjectPtr> listed = await(store.list());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]->id, show->id);
}

TEST_F(ProjectStoreTest, RenameSavesAndMovesTheProjectToTheTop) {
    const ProjectPtr first = created("First");
    // Dates are written in whole milliseconds, so the pauses give the three saves different
    // updatedAt values. Without them two saves could share a millisecond and the order of the list
    // would not be settled.
    QThread::msleep(5);
    const ProjectPtr second = created("Second");
    QThread::msleep(5);
    const ProjectPtr renamed = await(store.rename(first->id, "Renamed"));
    EXPECT_GT(renamed->updatedAt, second->updatedAt);
    EXPECT_EQ(renamed->createdAt, first->createdAt);
    const std::vector<ProjectPtr> listed = await(store.list());
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]->name, "Renamed");
    EXPECT_EQ(listed[1]->name, "Second");
}

TEST_F(ProjectStoreTest, ListsOnlyFoldersWhoseDocumentIsTheirOwnAndReadable) {
    const ProjectPtr good = created("Good");
    const QByteArray document = media.read(documentOf(good->id));
    // QByteArray::replace changes the array in place, so each variant starts from a fresh copy.
    // Replacing the project's id makes a document agree with the folder it is put in, which leaves
    // one other reason for refusing it.
    auto variant = [&](const QString& from, const QString& to) {
        return QByteArray(document).replace(from.toUtf8(), to.toUtf8());
    };
    media.write(documentOf("lx-aaaaaa"), variant(good->id, "lx-aaaaaa").replace("\"version\": 1", "\"version\": 2"));
    media.write(documentOf("ly-bbbbbb"), variant(good->id, "ly-bbbbbb").replace("\"version\": 1,\n", ""));
    media.write(documentOf("lz-cccccc"), document);  // a copied folder: the document names another project
    // The document agrees with its folder here, but "My Show" does not have the form of a project
    // id, so the folder is passed over.
    media.write(documentOf("My Show"), variant(good->id, "My Show"));
    media.write(documentOf("lw-dddddd"), "{ not json");
    // A valid document lying directly in the projects folder belongs to no project folder and must
    // not be listed.
    media.write("projects/stray.json", document);

    std::vector<QString> ids;
    for (const ProjectPtr& project : await(store.list())) ids.push_back(project->id);
    // The variant without a version keeps the updatedAt of the good project, so the order of the
    // two is not settled by date. Both sides are sorted to compare them as sets.
    std::sort(ids.begin(), ids.end());
    std::vector<QString> expected{good->id, "ly-bbbbbb"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ids, expected) << "a document without version reads as version 0";

    try {
        await(store.load("lx-aaaaaa"));
        FAIL();
    } catch (const FormatError& error) {
        EXPECT_STREQ(error.what(), "Projeto de versão 2 não suportado");
    }
    // Loading applies the same ownership rule as listing: the document in this folder carries the
    // id of the good project.
    EXPECT_THROW(await(store.load("lz-cccccc")), FormatError);
    EXPECT_THROW(await(store.load("../outside")), FormatError);
}

TEST_F(ProjectStoreTest, DuplicateCopiesTheFolderAndMovesOnlyPathFields) {
    const ProjectPtr show = created("Show");
    const QString own = ProjectStore::mediaDirOf(show->id);
    media.write(own + "/wall.png", "wall");
    // The text of this layer equals a media path of the project. It shows that duplicating
    // rewrites the fields that hold paths and does not replace matching strings throughout the
    // document.
    auto note = TextPaint::make({.text = own + "/wall.png"});
    const ProjectPtr saved = withScene(show, Scene::defaultScene()->copyWith(
                                                 {.mappings = std::vector{layerShowing("l1", ImagePaint::make(own + "/wall.png")),
                                                                          layerShowing("l2", note)}}));

    const ProjectPtr copy = await(store.duplicate(show->id));
    EXPECT_NE(copy->id, show->id);
    EXPECT_EQ(copy->name, "Show (copy)");
    EXPECT_EQ(copy->createdAt, copy->updatedAt);
    const QString moved = ProjectStore::mediaDirOf(copy->id) + "/wall.png";
    // The image now points into the copy's own media folder, while the text layer checked below
    // still names the original's path.
    EXPECT_EQ(mediaPathsOf(*copy->scene), QStringList{moved});
    EXPECT_EQ(media.read(moved), "wall");
    EXPECT_EQ(copy->scene->mappings[1]->paint->as<TextPaint>()->text, own + "/wall.png");
    EXPECT_EQ(await(store.load(copy->id))->name, "Show (copy)");
    // The original is loaded again from disk, since rewriting the paths must not reach back into
    // the project that was copied.
    EXPECT_EQ(mediaPathsOf(*await(store.load(show->id))->scene), QStringList{own + "/wall.png"});

    EXPECT_EQ(await(store.duplicate(copy->id))->name, "Show (copy) (copy)");
}

TEST_F(ProjectStoreTest, CopyAndDeleteNeverGoThroughFolderLinks) {
    const QString secret = media.write(media.outside() + "/secrets/key", "secret");
    const ProjectPtr show = created("Show");
    ASSERT_TRUE(QFile::link(media.outside() + "/secrets", media.path(ProjectStore::mediaDirOf(show->id) + "/linked")));

    const ProjectPtr copy = await(store.duplicate(show->id));
    // QFileInfo::exists follows links, so this fails in both wrong cases: when the link itself was
    // recreated in the copy and when the files behind it were copied.
    EXPECT_FALSE(QFileInfo::exists(media.path(ProjectStore::mediaDirOf(copy->id) + "/linked/key")));

    await(store.remove(show->id));
    EXPECT_FALSE(QFileInfo::exists(store.dirOf(show->id)));
    EXPECT_EQ(media.read(secret), "secret");

    // A link in the place of a project folder goes; its target stays.
    ASSERT_TRUE(QFile::link(media.outside() + "/secrets", store.dirOf("lx-aaaaaa")));
    await(store.remove("lx-aaaaaa"));
    // Asks about the link itself. An exists check would follow it and answer for the target folder
    // instead.
    EXPECT_FALSE(QFileInfo(store.dirOf("lx-aaaaaa")).isSymLink());
    EXPECT_EQ(media.read(secret), "secret");

    // As a folder name under projects, ".." would lead to the media root itself. The id has to be
    // refused before anything is deleted, and the surviving copy shows that it was.
    EXPECT_THROW(await(store.remove("..")), FormatError);
    EXPECT_TRUE(QFileInfo::exists(store.dirOf(copy->id)));
    await(store.remove("lq-qqqqqq"));  // nothing there: nothing to do
}

// A file-size limit makes the next write fail part-way, as a full disk would.
class FileSizeLimit {
public:
    // SIGXFSZ ends the process by default, so it is ignored before the limit drops; a write past
    // the limit then fails with an error instead. Only the soft limit is lowered, because an
    // unprivileged process could not raise a lowered hard limit again in the destructor.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    // The limit goes back up before the signal handler returns, so that no write can meet the low
    // limit with the default action in force.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST_F(ProjectStoreTest, AnInterruptedSaveLeavesThePreviousDocumentReadable) {
    const ProjectPtr show = created("Before");
    const QByteArray before = media.read(documentOf(show->id));
    std::vector<QuadMappingPtr> layers;
    // The ids l0 to l199 alone take 10 x 2 + 90 x 3 + 100 x 4 = 690 characters, already more than
    // the 512 bytes of headroom given below. The new document therefore cannot fit under the
    // limit.
    for (int i = 0; i < 200; ++i) layers.push_back(layerShowing(QString("l%1").arg(i), ColorPaint::make(0xFF112233)));
    const ProjectPtr bigger = show->copyWith({.name = QString("After"), .scene = Scene::defaultScene()->copyWith({.mappings = layers})});
    {
        // The limit holds for the whole process, so it is confined to this block and lifted before
        // the checks that follow.
        const FileSizeLimit limit(static_cast<rlim_t>(before.size()) + 512);
        EXPECT_ANY_THROW(await(store.save(bigger)));
    }
    EXPECT_EQ(media.read(documentOf(show->id)), before);
    EXPECT_EQ(await(store.load(show->id))->name, "Before");
    // Hidden files are listed too, so a leftover temporary file would show even if its name began
    // with a dot.
    EXPECT_EQ(QDir(store.dirOf(show->id)).entryList(QDir::Files | QDir::Hidden), QStringList{"project.json"});
}

TEST_F(ProjectStoreTest, ASaveWithANonFiniteNumberFailsAndKeepsTheLastGoodDocument) {
    const ProjectPtr show = created("Before");
    const QByteArray before = media.read(documentOf(show->id));
    const QuadMappingPtr layer = layerShowing("a", ColorPaint::make(0xFF112233));
    // JSON has no way to write NaN. One bad coordinate in one corner has to stop the whole save.
    const QPointF nan(std::numeric_limits<double>::quiet_NaN(), 0.5);
    const ScenePtr broken = Scene::defaultScene()->copyWith(
        {.mappings = std::vector{layer->copyWith({.shape = Shape::quad({nan, {1, 0}, {1, 1}, {0, 1}})})}});
    EXPECT_THROW(await(store.save(show->copyWith({.name = QString("After"), .scene = broken}))), NonFiniteNumberError);
    EXPECT_EQ(media.read(documentOf(show->id)), before);
    const std::vector<ProjectPtr> listed = await(store.list());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]->name, "Before");
}

TEST_F(ProjectStoreTest, ADocumentNestedPastTheLimitIsPassedOverNotACrash) {
    const ProjectPtr good = created("Good");
    // The paint's "type" is a list 100,000 levels deep.
    const QByteArray deep = QByteArray(R"({"version": 1, "id": "lx-aaaaaa", "name": "Deep", "createdAt": "2024-03-05T10:20:30.123",
        "updatedAt": "2024-03-05T10:20:30.123", "scene": {"mappings": [{"id": "a", "corners": [], "paint": {"type": )") +
                            QByteArray(100'000, '[') + QByteArray(100'000, ']') + "}}]}}";
    // The id matches the folder and the brackets balance, so neither ownership nor broken syntax
    // accounts for the refusal. Reading 100,000 levels by plain recursion could exhaust the stack;
    // the load has to end in an ordinary exception, and the listing has to carry on to the good
    // project.
    media.write(documentOf("lx-aaaaaa"), deep);
    EXPECT_THROW(await(store.load("lx-aaaaaa")), JsonTypeError);
    const std::vector<ProjectPtr> listed = await(store.list());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]->id, good->id);
}

TEST_F(ProjectStoreTest, ScenesInUseKeepTheTextOfDocumentsThatDoNotLoad) {
    const ProjectPtr show = created("Show");
    // The closing brace is missing, so this text cannot be parsed. It still names a library file,
    // and keeping the raw text lets a caller find that name and treat the file as in use.
    media.write(documentOf("lx-aaaaaa"), "{\"version\": 9, \"scene\": \"library/0123.png\"");
    QDir().mkpath(store.dirOf("ly-bbbbbb"));  // no document: no project
    const ScenesInUse inUse = await(store.scenesInUse());
    ASSERT_EQ(inUse.scenes.size(), 1u);
    EXPECT_EQ(inUse.scenes[0]->outputs[0]->name, "Output 1");
    ASSERT_EQ(inUse.unreadableDocuments.size(), 1u);
    EXPECT_TRUE(inUse.unreadableDocuments[0].contains("library/0123.png"));
    // A document that was read but not understood does not make the answer incomplete, because its
    // text is handed over.
    EXPECT_TRUE(inUse.complete);
}

TEST(ProjectIdTest, NewIdsFollowTheRuleAndTheClock) {
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const QString id = newProjectId();
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(isValidProjectId(id)) << id.toStdString();
    bool ok = false;
    // The part before the dash is the creation time in milliseconds, in base 36. As an example of
    // the notation, "lx" would be 21 x 36 + 33 = 789. The bounds are inclusive because all three
    // clock readings may fall in the same millisecond.
    const qint64 time = id.section(u'-', 0, 0).toLongLong(&ok, 36);
    EXPECT_TRUE(ok);
    EXPECT_GE(time, before);
    EXPECT_LE(time, after);
    // Two ids made within one millisecond share their time part, so the part after the dash has to
    // tell them apart.
    EXPECT_NE(newProjectId(), newProjectId());

    // The part after the dash must have exactly six characters, so three and seven both fail.
    // Upper case, an underscore in place of the dash, and path parts before or after an otherwise
    // valid id are refused as well.
    for (const char* bad : {"", "..", "lx-abc", "LX-ABCDEF", "lx-abcdef/..", "lx_abcdef", "../lx-abcdef", "lx-abcdefg"})
        EXPECT_FALSE(isValidProjectId(bad)) << bad;
}

TEST(ProjectRecordTest, DatesWithAZoneReadAsThatInstant) {
    // One date has a Z and microseconds, the other has neither. The first is an instant in UTC,
    // cut from .123456 to .123; the second is a reading of the local clock.
    Json json = Json::parse(R"({"id": "lx-aaaaaa", "name": "N", "createdAt": "2024-03-05T10:20:30.123456Z",
                                "updatedAt": "2024-03-05T10:20:30.123"})");
    json["scene"] = toJson(*Scene::defaultScene());
    const ProjectPtr project = Project::fromJson(json, *englishMessages());
    EXPECT_EQ(project->createdAt.toUTC(), QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30, 123), Qt::UTC));
    EXPECT_EQ(project->updatedAt, QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30, 123)));
    const ProjectPtr again = Project::fromJson(project->toJson(), *englishMessages());
    EXPECT_EQ(again->createdAt, project->createdAt);

    json["createdAt"] = "yesterday";
    EXPECT_THROW(Project::fromJson(json, *englishMessages()), FormatError);
    // createdAt still holds "yesterday" here, so the changed exception type shows that the missing
    // name is reported ahead of the bad date.
    json.erase("name");
    EXPECT_THROW(Project::fromJson(json, *englishMessages()), JsonTypeError);
}

}  // namespace
}  // namespace brivon::testing
