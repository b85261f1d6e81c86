// A project opens at its start, stopped, whatever the transport did in the one before.
#include "ProjectTestSupport.h"

#include "media/MediaStoreNotifier.h"
#include "project/CurrentProjectNotifier.h"
#include "show/PlaybackNotifier.h"
#include "state/Container.h"

namespace brivon::testing {
namespace {

class ProjectStartTest : public ProjectFixture {
protected:
    // Opening a project goes through the container's providers, so the media store is initialised
    // and awaited before a test body runs.
    ProjectStartTest() { await(container.notifier(mediaStoreProvider).init()); }

    void open(const ProjectPtr& project) { await(container.notifier(currentProjectProvider).open(project->id)); }
    PlaybackNotifier& playback() { return container.notifier(playbackProvider); }

    // The container points at the same media root as the fixture's own store, which is how a
    // project made with created() can be opened here by id alone.
    state::Container container{{mediaRootProvider.overrideWithValue(media.root())}};
};

TEST_F(ProjectStartTest, AProjectOpensAtZeroStoppedAfterWorkAtFiveSecondsElsewhere) {
    struct Case {
        const char* what;
        bool playing;
    };
    const ProjectPtr first = created(QStringLiteral("First"));
    for (const Case& c : {Case{"paused at 5 s", false}, Case{"playing from 5 s", true}}) {
        open(first);
        playback().seek(std::chrono::seconds(5));
        if (c.playing) playback().play();
        // At least, not exactly, five seconds: the playing case may have moved on by now. Without
        // this check a seek that did nothing would let the zeros below pass.
        ASSERT_GE(container.read(playbackProvider).time, std::chrono::seconds(5)) << c.what;

        open(created(QStringLiteral("Next")));
        const PlaybackState state = container.read(playbackProvider);
        EXPECT_EQ(state.time, Duration(0)) << c.what;
        EXPECT_FALSE(state.playing) << c.what;
        EXPECT_EQ(state.origin, Duration(0)) << c.what;
    }
}

}  // namespace
}  // namespace brivon::testing
