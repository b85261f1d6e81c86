#include "EditorTestSupport.h"

#include "model/Marker.h"

using namespace brivon;
using namespace brivon::testing;
using namespace std::chrono_literals;

namespace {

class Playback : public EditorFixture {
protected:
    PlaybackState now() { return container.read(playbackProvider); }
    void withMarkers(std::initializer_list<Duration> times) {
        std::vector<MarkerPtr> markers;
        int n = 0;
        for (Duration t : times) markers.push_back(Marker::make({.id = QString("m-%1").arg(++n), .name = "M", .time = t}));
        controller().load(Scene::defaultScene()->copyWith({.markers = std::move(markers)}));
    }
};

}  // namespace

TEST_F(Playback, StartsStoppedAtZeroLooping) {
    EXPECT_EQ(now().time, 0us);
    EXPECT_FALSE(now().playing);
    EXPECT_TRUE(now().loop);
}

TEST_F(Playback, SeeksAreClampedToTheTimeline) {
    // A scene without clips, markers or keyframes lasts 10 s.
    struct Case {
        Duration to, expected;
    };
    for (const Case& c : {Case{-1s, 0s}, Case{4s, 4s}, Case{12s, 10s}, Case{10s, 10s}}) {
        playback().seek(c.to);
        EXPECT_EQ(now().time, c.expected);
        EXPECT_FALSE(now().playing);
    }
}

TEST_F(Playback, PlaysOnTicksFromTheStopwatch) {
    playback().seek(1s);
    playback().play();
    EXPECT_TRUE(now().playing);
    EXPECT_EQ(now().time, 1s) << "unchanged until the first tick";
    clock->advance(16ms);
    EXPECT_EQ(now().time, 1016ms);
    playback().play();
    EXPECT_EQ(clock->runningTickers(), 1u) << "a second play starts no second timer";

    // Ticks that come late still publish the true time.
    clock->jump(100ms);
    clock->advance(0ms);
    EXPECT_EQ(now().time, 1116ms);

    playback().seek(5s);
    EXPECT_TRUE(now().playing);
    clock->advance(32ms);
    EXPECT_EQ(now().time, 5032ms);

    clock->jump(5ms);
    playback().pause();
    EXPECT_FALSE(now().playing);
    EXPECT_EQ(now().time, 5037ms) << "the time reached, not the last tick";
    EXPECT_EQ(clock->runningTickers(), 0u);
    clock->advance(1s);
    EXPECT_EQ(now().time, 5037ms);

    playback().pause();
    EXPECT_EQ(now().time, 5037ms);
    playback().stop();
    EXPECT_EQ(now().time, 0s);
    playback().togglePlay();
    EXPECT_TRUE(now().playing);
    playback().togglePlay();
    EXPECT_FALSE(now().playing);
}

TEST_F(Playback, TheEndWrapsWhileLoopingAndStopsOtherwise) {
    playback().seek(9990ms);
    playback().play();
    clock->advance(16ms);
    EXPECT_EQ(now().time, 0s) << "the part past the end is dropped";
    EXPECT_TRUE(now().playing);
    clock->advance(16ms);
    EXPECT_EQ(now().time, 16ms);

    const PlaybackState loopOff = playback().toggleLoop();
    EXPECT_FALSE(loopOff.loop);
    EXPECT_TRUE(loopOff.playing) << "the clock keeps running";
    playback().seek(9990ms);
    clock->advance(16ms);
    EXPECT_EQ(now().time, 10s);
    EXPECT_FALSE(now().playing);
    EXPECT_EQ(clock->runningTickers(), 0u);

    // Play at the end starts over.
    playback().play();
    clock->advance(16ms);
    EXPECT_EQ(now().time, 16ms);
}

TEST_F(Playback, APauseNeverKeepsATimePastTheEnd) {
    // Pressed between two ticks, after the end has passed but before the tick that would wrap.
    struct Case {
        const char* what;
        bool loop;
        Duration pastStart;
        Duration expected;
        bool newRun;
    };
    const Case cases[] = {
        {"looping, past the end: a new run from 0", true, 35ms, 0s, true},
        {"looping, exactly at the end", true, 10ms, 0s, true},
        {"looping, just before the end: the time reached", true, 9ms, 9999ms, false},
        {"not looping, past the end: the end", false, 35ms, 10s, false},
    };
    for (const Case& c : cases) {
        if (now().loop != c.loop) playback().toggleLoop();
        playback().seek(9990ms);
        playback().play();
        const std::uint64_t runs = now().runs;
        clock->jump(c.pastStart);
        playback().pause();
        EXPECT_FALSE(now().playing) << c.what;
        EXPECT_EQ(now().time, c.expected) << c.what;
        EXPECT_EQ(now().runs, c.newRun ? runs + 1 : runs) << c.what;
        if (c.newRun) {
            EXPECT_EQ(now().origin, 0s) << c.what;
        }
        EXPECT_EQ(clock->runningTickers(), 0u) << c.what;
        clock->advance(100ms);
        EXPECT_EQ(now().time, c.expected) << c.what << ": the pause holds";
    }
}

TEST_F(Playback, TheLengthFollowsSceneEdits) {
    withMarkers({12s});
    playback().seek(11s);
    playback().play();
    controller().load(Scene::defaultScene());
    clock->advance(16ms);
    EXPECT_EQ(now().time, 0s) << "the 10 s timeline of the new scene wraps at once";
}

TEST_F(Playback, MarkerJumps) {
    struct Case {
        const char* what;
        bool next;
        Duration from, expected;
    };
    const Case cases[] = {
        {"previous, well past a marker", false, 5300ms, 1s},
        {"previous, more than 500 ms past a marker", false, 5600ms, 5s},
        {"previous, before every marker wraps to the latest", false, 800ms, 5s},
        {"next, within 50 ms of the last marker wraps to the first", true, 4970ms, 1s},
        {"next, before a marker", true, 4900ms, 5s},
    };
    for (const Case& c : cases) {
        withMarkers({5s, 1s});
        playback().seek(c.from);
        if (c.next)
            playback().nextMarker();
        else
            playback().previousMarker();
        EXPECT_EQ(now().time, c.expected) << c.what;
    }

    withMarkers({});
    playback().seek(3s);
    playback().nextMarker();
    playback().previousMarker();
    EXPECT_EQ(now().time, 3s);
}

TEST_F(Playback, EveryTickIsHeard) {
    int heard = 0;
    auto listener = container.listen(playbackProvider, [&](const PlaybackState&) { ++heard; });
    playback().play();
    clock->advance(160ms);
    EXPECT_EQ(heard, 11);
}

TEST_F(Playback, DisposingTheContainerStopsTheClock) {
    auto fakeClock = std::make_shared<FakeClock>();
    {
        state::Container own({editorClockProvider.overrideWithValue(fakeClock)});
        own.notifier(playbackProvider).play();
        EXPECT_EQ(fakeClock->runningTickers(), 1u);
    }
    EXPECT_EQ(fakeClock->runningTickers(), 0u);
}
