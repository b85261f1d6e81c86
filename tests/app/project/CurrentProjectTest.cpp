/*
 * Checks how the open project follows the editor and reaches the disk. An edit raises the pending
 * flag and restarts a delay, the end of the delay starts a save, and the flag drops once nothing
 * is left to write. Time moves only when a test advances the fake timers, but the writing itself
 * is asynchronous, so tests also wait for the flag, the file or a log line. Results are read back
 * from disk to tell what was saved from what is merely held in memory. Opening, closing, flushing,
 * renaming and failed saves are tried against the same path.
 */
#include "FakeTimers.h"
#include "ProjectTestSupport.h"

#include "show/SceneNotifier.h"
#include "media/MediaStoreNotifier.h"
#include "media/ScenePaths.h"
#include "project/CurrentProjectNotifier.h"
#include "project/SaveStateNotifier.h"
#include "state/Container.h"

#include <QtGlobal>

#include <algorithm>
#include <limits>

namespace brivon::testing {
namespace {

// The console lines that start with a prefix, while alive.
class LogCapture {
public:
    // The prefix is set before the handler is installed, because the handler reads it. Lines with
    // another prefix are dropped, not passed on to the previous handler.
    explicit LogCapture(QString prefix) {
        prefix_ = std::move(prefix);
        lines_.clear();
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            if (message.startsWith(prefix_)) lines_.append(message);
        });
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    const QStringList& lines() const { return lines_; }

private:
    // Static because Qt takes a plain function pointer as its handler, so the lambda can't capture
    // an object. Two captures alive at once would share this prefix and these lines.
    static inline QString prefix_;
    static inline QStringList lines_;
    QtMessageHandler previous_;
};

class CurrentProjectTest : public ProjectFixture {
protected:
    // The project store can't be read from the container until the media store is initialised, so
    // this comes before anything a test does.
    CurrentProjectTest() { await(container.notifier(mediaStoreProvider).init()); }

    CurrentProjectNotifier& current() { return container.notifier(currentProjectProvider); }
    SceneNotifier& editor() { return container.notifier(sceneProvider); }
    bool pending() { return container.read(saveStateProvider); }
    // Loads the document afresh, so it shows what was written and not what the container holds.
    ProjectPtr onDisk(const QString& id) { return await(store.load(id)); }
    std::size_t layersOnDisk(const QString& id) { return onDisk(id)->scene->mappings.size(); }

    // Returns the project as it was created; later edits show up in the container and on disk, not
    // in this pointer.
    ProjectPtr opened(const QString& name = QStringLiteral("Show")) {
        const ProjectPtr project = created(name);
        await(current().open(project->id));
        return project;
    }
    // Only for saves expected to succeed: after a failed one the flag stays up and this wait runs
    // out.
    void waitForSaves() { ASSERT_TRUE(runUntil([&] { return !pending(); })); }

    // Declared before the container, whose overrides take this pointer while it is being built.
    std::shared_ptr<FakeTimers> timers = std::make_shared<FakeTimers>();
    state::Container container{{mediaRootProvider.overrideWithValue(media.root()),
                                oneShotTimersProvider.overrideWithValue(timers)}};
};

TEST_F(CurrentProjectTest, SavesOnce600msAfterTheLastOfARunOfChanges) {
    const ProjectPtr show = opened();
    EXPECT_EQ(container.read(currentProjectProvider)->id, show->id);
    EXPECT_FALSE(pending());
    for (int i = 0; i < 10; ++i) {
        editor().addBlank();
        EXPECT_TRUE(pending());
        // Each step is shorter than the 600 ms delay, so every change starts the delay again. A
        // full second passes in this loop without a save.
        timers->advance(std::chrono::milliseconds(100));
    }
    drainEvents();
    EXPECT_EQ(layersOnDisk(show->id), 0u);
    // The loop already used 100 ms after the last change, so this makes 599 ms; the single
    // millisecond further down completes the 600.
    timers->advance(std::chrono::milliseconds(499));
    drainEvents();
    EXPECT_EQ(layersOnDisk(show->id), 0u);
    EXPECT_TRUE(pending());
    timers->advance(std::chrono::milliseconds(1));
    waitForSaves();
    EXPECT_EQ(layersOnDisk(show->id), 10u);
    EXPECT_EQ(container.read(currentProjectProvider)->scene, editor().state());
}

TEST_F(CurrentProjectTest, AChangeDuringASaveKeepsTheFlagUntilTheNextSave) {
    const ProjectPtr show = opened();
    editor().addBlank();
    timers->advance(CurrentProjectNotifier::autosaveDelay);
    editor().addBlank();  // the first save has been asked for, not written
    // The first save holds the scene as it was when asked for, so one layer reaches the disk
    // although the editor already has two.
    ASSERT_TRUE(runUntil([&] { return layersOnDisk(show->id) == 1u; }));
    drainEvents();
    EXPECT_TRUE(pending());
    timers->advance(CurrentProjectNotifier::autosaveDelay);
    waitForSaves();
    EXPECT_EQ(layersOnDisk(show->id), 2u);
}

TEST_F(CurrentProjectTest, FlushWritesWhatIsPendingOnceAndNothingElse) {
    const ProjectPtr show = opened();
    const QByteArray untouched = media.read(documentOf(show->id));
    // With nothing pending, flush leaves the file byte for byte as it was.
    await(current().flush());
    EXPECT_EQ(media.read(documentOf(show->id)), untouched);

    editor().addBlank();
    // Only half the delay has passed, so it is the flush that writes and not the timer.
    timers->advance(std::chrono::milliseconds(300));
    await(current().flush());
    EXPECT_FALSE(pending());
    EXPECT_EQ(layersOnDisk(show->id), 1u);
    const QByteArray flushed = media.read(documentOf(show->id));
    timers->advance(std::chrono::seconds(2));
    drainEvents();
    EXPECT_EQ(media.read(documentOf(show->id)), flushed) << "the cancelled timer writes nothing";
}

TEST_F(CurrentProjectTest, CloseForgetsTheProjectAndItsUnsavedChanges) {
    const ProjectPtr show = opened();
    editor().addBlank();
    current().close();
    EXPECT_EQ(container.read(currentProjectProvider), nullptr);
    EXPECT_FALSE(pending());
    EXPECT_EQ(editor().state(), Scene::defaultScene());
    // Goes well past the delay, to show that close() also dropped the save that was waiting.
    timers->advance(std::chrono::seconds(2));
    drainEvents();
    EXPECT_EQ(layersOnDisk(show->id), 0u);
}

TEST_F(CurrentProjectTest, OpeningMovesTheProjectsOwnMediaIntoTheLibraryFirst) {
    const ProjectPtr show = created("Show");
    const QString own = ProjectStore::mediaDirOf(show->id) + "/wall.png";
    media.write(own, "wall");
    const ProjectPtr saved =
        withScene(show, Scene::defaultScene()->copyWith({.mappings = std::vector{layerShowing("l1", ImagePaint::make(own))}}));

    // Opening puts the file into the library, saves the scene with its new path and removes the
    // original. The later updatedAt shows that the document was really rewritten.
    await(current().open(show->id));
    const ProjectPtr migrated = onDisk(show->id);
    const QString path = mediaPathsOf(*migrated->scene).front();
    EXPECT_TRUE(path.startsWith("library/")) << path.toStdString();
    EXPECT_GT(migrated->updatedAt, saved->updatedAt);
    EXPECT_EQ(media.read(path), "wall");
    EXPECT_FALSE(media.exists(own));
    EXPECT_EQ(mediaPathsOf(*editor().state()), QStringList{path});
    EXPECT_FALSE(pending()) << "loading the scene into the editor schedules no save";

    // Nothing left to move: opening writes nothing.
    current().close();
    const QByteArray document = media.read(documentOf(show->id));
    await(current().open(show->id));
    EXPECT_EQ(media.read(documentOf(show->id)), document);
}

TEST_F(CurrentProjectTest, SetNameIsWrittenByTheNextAutosave) {
    // With no project open there is nothing to rename, and the call is ignored.
    current().setName("Nobody's");
    EXPECT_EQ(container.read(currentProjectProvider), nullptr);

    const ProjectPtr show = opened("Old");
    current().setName("New");
    EXPECT_EQ(container.read(currentProjectProvider)->name, "New");
    EXPECT_TRUE(pending());
    timers->advance(CurrentProjectNotifier::autosaveDelay);
    waitForSaves();
    EXPECT_EQ(onDisk(show->id)->name, "New");
}

TEST_F(CurrentProjectTest, AFailedAutosaveIsLoggedOnceAndLeavesTheFlag) {
    const ProjectPtr show = opened();
    // A file where the project folder was: the document cannot be written.
    QDir(store.dirOf(show->id)).removeRecursively();
    media.write("projects/" + show->id, "in the way");
    const LogCapture log("[project] autosave: ");
    editor().addBlank();
    timers->advance(CurrentProjectNotifier::autosaveDelay);
    // Waits for the log line because the flag never drops after a failed save. The extra drain
    // gives a second line the chance to appear before they are counted.
    ASSERT_TRUE(runUntil([&] { return !log.lines().isEmpty(); }));
    drainEvents();
    EXPECT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(pending());
    EXPECT_ANY_THROW(await(current().flush())) << "flush reports the failure of the save it started";
}

TEST_F(CurrentProjectTest, ASceneWithANonFiniteNumberNeverReachesTheFile) {
    const ProjectPtr show = opened();
    editor().addBlank();
    timers->advance(CurrentProjectNotifier::autosaveDelay);
    waitForSaves();
    const QByteArray good = media.read(documentOf(show->id));

    // The controller refuses it, so the autosave never sees it; were one written, the store
    // refuses it too (ProjectStoreTest).
    const LogCapture log("[project] autosave: ");
    const ScenePtr scene = editor().state();
    // Works on a copy, so the scene held by the editor keeps its valid opacity.
    QuadMapping planted = *scene->mappings[0];
    planted.opacity = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(editor().load(scene->copyWith({.mappings = std::vector{QuadMapping::make(std::move(planted))}})),
                 std::invalid_argument);
    EXPECT_EQ(editor().state(), scene);
    // The refused load must not have scheduled a save either; if it had, this would start it.
    timers->advance(CurrentProjectNotifier::autosaveDelay);
    drainEvents();
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_FALSE(pending());
    EXPECT_EQ(media.read(documentOf(show->id)), good);
    ASSERT_EQ(await(store.list()).size(), 1u);
}

TEST(ProjectHoldersTest, TheStoreNeedsAnInitialisedMediaStore) {
    MediaRoot media;
    state::Container container({mediaRootProvider.overrideWithValue(media.root())});
    EXPECT_THROW(container.read(projectStoreProvider), MediaStoreNotReady);
    await(container.notifier(mediaStoreProvider).init());
    EXPECT_EQ(container.read(projectStoreProvider)->mediaRoot(), media.root());
    await(container.read(projectStoreProvider)->create("Listed"));
    // Makes the container build the list again after the new project was added. It loads
    // asynchronously, so the wait below accepts only a finished load that holds exactly one
    // project.
    container.invalidate(projectListProvider);
    ASSERT_TRUE(runUntil([&] {
        const auto list = container.read(projectListProvider);
        return list.hasValue() && !list.isLoading() && list.valueOrNull()->projects.size() == 1;
    }));
}

}  // namespace
}  // namespace brivon::testing
