// A save that fails while the project stays open is tried again every 5 s until the edit is on
// the disk, whichever action asked for it.
#include "EditorScreenSupport.h"
#include "FakeTimers.h"

#include "editor/screen/EditorProjectActions.h"
#include "editor/screen/SaveNow.h"
#include "project/SaveStateNotifier.h"
#include "settings/screen/MediaLibraryTile.h"
#include "widgets/SnackBar.h"

namespace brivon::testing {
namespace {

using namespace std::chrono_literals;

// Made before the fixture, which hands them to its holders.
struct TestTimers {
    std::shared_ptr<FakeTimers> timers = std::make_shared<FakeTimers>();
};

// Bases are constructed in the order they are listed, so TestTimers has to stay first: the
// fixture's constructor is given timers and would otherwise read it before it exists.
class FlushRetry : protected TestTimers, public EditorScreenFixture {
protected:
    FlushRetry() : EditorScreenFixture({oneShotTimersProvider.overrideWithValue(timers)}) {
        new SnackBar(home);
        view = new QWidget(home);
        showHost();
    }

    bool pending() { return container.read(saveStateProvider); }
    // QFile::remove deletes a file, not a folder, so this relies on the block being a plain file
    // at the place of the project's folder.
    void unblockProjectFolder(const QString& id) { ASSERT_TRUE(QFile::remove(store().dirOf(id))); }

    QWidget* view;
};

TEST_F(FlushRetry, AFailedSaveFromAnyActionIsTriedAgainUntilTheEditIsWritten) {
    MediaLibraryTile tile(container, home);
    const struct {
        const char* action;
        std::function<QFuture<void>()> run;
    } actions[] = {
        {"Save", [&] { return saveNow(view, container); }},
        {"Clean unused", [&] { return tile.cleanUnused(); }},
        {"Export a project file", [&] { return editorProjectActions::exportProject(view, container); }},
        {"Open a project file", [&] { return editorProjectActions::openProjectFile(view, container); }},
    };
    for (const auto& a : actions) {
        SCOPED_TRACE(a.action);
        const ProjectPtr show = opened();
        // Blocked before the edit, so no save can put the new layer on the disk early.
        blockProjectFolder(show->id);
        controller().addBlank();
        const QFuture<void> asked = a.run();
        // Waits for the end of the action, not for its success, because the save inside it cannot
        // succeed yet.
        ASSERT_TRUE(runUntil([&] { return asked.isFinished(); }));
        drainEvents();
        ASSERT_TRUE(pending());

        unblockProjectFolder(show->id);
        // The folder is free again, so only the waiting time holds the save back. With a delay of
        // 5 s this stops at 4999 ms, and the 1 ms below completes it.
        timers->advance(CurrentProjectNotifier::retryDelay - 1ms);
        drainEvents();
        EXPECT_TRUE(pending()) << "not before five seconds";
        timers->advance(1ms);
        ASSERT_TRUE(runUntil([&] { return !pending(); }));
        // The one mapping is the blank layer added while the folder was blocked.
        EXPECT_EQ(onDisk(show->id)->scene->mappings.size(), 1u);
        // Closes the project, so the next action starts from a newly opened one with nothing
        // pending.
        current().close();
    }
}

}  // namespace
}  // namespace brivon::testing
