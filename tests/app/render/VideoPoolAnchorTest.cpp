// The video pool steers its players as the GPU outputs steer theirs: each new position runs on at
// the video's speed from the moment it arrives, and every sync compares the player with it.
#include "RenderTestSupport.h"
#include "TestPlayers.h"
#include "TestSupport.h"

#include "render/VideoPool.h"

using namespace brivon;
using brivon::testing::await;
using brivon::testing::layerOf;
using brivon::testing::sceneOf;
using brivon::testing::ScriptedPlayer;

namespace {

const QString a = "library/a.mp4";

class VideoPoolAnchorTest : public ::testing::Test {
protected:
    ScenePtr scene = sceneOf({layerOf(R"({"id": "v", "shape": {"kind": "quad", "vertices": [[0,0],[1,0],[1,1],[0,1]]},
                                          "paint": {"type": "video", "path": "library/a.mp4"}})")});
    qint64 now = 100'000;
    VideoPool pool{[](const VideoSource& source) { return std::make_shared<ScriptedPlayer>(source.key); },
                   [this] { return now; }};

    // A sync of the one video; `volume` stands for the rest of a state that changed.
    void sync(bool playing, qint64 positionMs, double speed = 1, double volume = 0, QStringList once = {}) {
        await(pool.sync(scene, playing, {{a, positionMs}}, {{a, speed}}, {{a, volume}}, std::move(once)));
    }
    ScriptedPlayer& player() { return *std::static_pointer_cast<ScriptedPlayer>(pool.players().value(a)); }
    // The seek a sync made, if any.
    std::optional<QString> seekAfter(const std::function<void()>& step) {
        const qsizetype before = player().log.size();
        step();
        for (qsizetype i = before; i < player().log.size(); ++i)
            if (player().log[i].startsWith("seek")) return player().log[i];
        return std::nullopt;
    }
};

struct Step {
    const char* what;
    qint64 advanceMs;
    // What the player says when asked.
    qint64 reportedMs;
    // The state's position for the video and whether the transport plays.
    qint64 positionMs;
    bool playing;
    std::optional<QString> seek;
};

// Each step moves the clock, sets what the player reports and syncs.
void run(qint64& now, ScriptedPlayer& player, const std::vector<Step>& steps,
         const std::function<std::optional<QString>(const Step&)>& syncOf) {
    for (const Step& s : steps) {
        now += s.advanceMs;
        player.state.positionMs = s.reportedMs;
        EXPECT_EQ(syncOf(s), s.seek) << s.what;
    }
}

}  // namespace

TEST_F(VideoPoolAnchorTest, APlayingVideoIsComparedWithWhereItsPositionHasRunOnTo) {
    sync(true, 7'500);
    player().state.durationMs = 20'000;
    const std::vector<Step> steps = {
        // The state repeats 7.5 s while something else changes: the anchor runs on.
        {"in step 400 ms later", 400, 7'900, 7'500, true, std::nullopt},
        {"40 ms behind", 0, 7'860, 7'500, true, std::nullopt},
        {"60 ms behind: sought to where it should be now", 0, 7'840, 7'500, true, "seek 7900"},
        // The timeline loops at 8 s, 100 ms after the last sync: at once, not at a later check.
        {"loop wrap to the clip's start", 100, 8'000, 0, true, "seek 0"},
        {"seek while playing", 300, 300, 12'000, true, "seek 12000"},
        {"running from the seek", 250, 12'250, 12'000, true, std::nullopt},
    };
    double volume = 0;
    run(now, player(), steps, [&](const Step& s) {
        volume = volume > 0 ? 0 : 0.5;
        return seekAfter([&] { sync(s.playing, s.positionMs, 1, volume); });
    });
    EXPECT_TRUE(player().state.playing);
}

TEST_F(VideoPoolAnchorTest, AVideoThatLoopsInsideItsClipIsComparedAcrossTheSeam) {
    sync(true, 4'500);
    player().state.durationMs = 5'000;
    const std::vector<Step> steps = {
        {"on the last pass", 450, 4'950, 4'500, true, std::nullopt},
        // 600 ms on, the anchor is at 5.1 s: 0.1 s into the video's next pass.
        {"run on past the end", 150, 100, 4'500, true, std::nullopt},
        {"across the seam, 40 ms behind", 0, 60, 4'500, true, std::nullopt},
        {"still on the last pass, 110 ms behind", 0, 4'990, 4'500, true, "seek 100"},
    };
    run(now, player(), steps, [&](const Step& s) {
        return seekAfter([&] { sync(s.playing, s.positionMs); });
    });
}

// A clip that does not loop runs on past its video's end until the show's tick ends it: its
// video holds its last picture there instead of starting over.
TEST_F(VideoPoolAnchorTest, AVideoThatPlaysOnceHoldsItsEndWhereALoopingOneGoesOn) {
    struct Case {
        const char* what;
        QStringList once;
        std::vector<std::optional<QString>> seeks;
    };
    const Case cases[] = {
        {"plays once", {a}, {std::nullopt, std::nullopt, "seek 5000"}},
        {"loops", {}, {std::nullopt, "seek 100", std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VideoPool own{[](const VideoSource& source) { return std::make_shared<ScriptedPlayer>(source.key); },
                      [this] { return now; }};
        const auto syncOwn = [&] { await(own.sync(scene, true, {{a, 4'500}}, {{a, 1.0}}, {}, c.once)); };
        syncOwn();
        ScriptedPlayer& player = *std::static_pointer_cast<ScriptedPlayer>(own.players().value(a));
        player.state.durationMs = 5'000;
        EXPECT_EQ(player.log.contains("once"), !c.once.isEmpty());
        const std::vector<Step> steps = {
            {"on the last pass", 450, 4'950, 4'500, true, c.seeks[0]},
            // 600 ms on, the clip is 0.1 s past the video's end.
            {"at the end", 150, 5'000, 4'500, true, c.seeks[1]},
            {"on the next pass's start", 0, 60, 4'500, true, c.seeks[2]},
        };
        run(now, player, steps, [&](const Step&) {
            const qsizetype before = player.log.size();
            syncOwn();
            for (qsizetype i = before; i < player.log.size(); ++i)
                if (player.log[i].startsWith("seek")) return std::optional(player.log[i]);
            return std::optional<QString>();
        });
    }
    // An export asks for every position exactly: one past the end is the end.
    pool.setPrecise(true);
    sync(false, 0, 1, 0, {a});
    player().state.durationMs = 5'000;
    EXPECT_EQ(seekAfter([&] { sync(false, 6'000, 1, 0, {a}); }), "seek 5000");
}

TEST_F(VideoPoolAnchorTest, AStillVideoSentElsewhereLandsThereWhateverItsPlayerReports) {
    sync(false, 3'000);
    EXPECT_FALSE(player().state.playing);
    const std::vector<Step> steps = {
        // Still, one frame off is the wrong picture.
        {"a move of one frame", 100, 3'000, 3'033, false, "seek 3033"},
        {"there", 100, 3'033, 3'033, false, std::nullopt},
        // The player claims to be where the seek goes already (a report from before).
        {"paused seek, stale report", 100, 10'000, 10'000, false, "seek 10000"},
        {"the same place again", 100, 10'000, 10'000, false, std::nullopt},
        {"a player that fell back", 100, 9'000, 10'000, false, "seek 10000"},
        {"paused seek back, stale report", 100, 3'000, 3'000, false, "seek 3000"},
    };
    run(now, player(), steps, [&](const Step& s) { return seekAfter([&] { sync(s.playing, s.positionMs); }); });
    EXPECT_FALSE(player().state.playing);
}

TEST_F(VideoPoolAnchorTest, StopBringsAPlayingVideoBackToItsStart) {
    struct Case {
        const char* what;
        // What the player reports when stopped after 440 ms of play.
        qint64 reportedMs;
    };
    for (const Case& c : {Case{"reporting where it is", 440}, Case{"reporting a stale start", 0}}) {
        sync(false, 0);
        sync(true, 0);
        now += 440;
        player().state.positionMs = c.reportedMs;
        EXPECT_EQ(seekAfter([&] { sync(false, 0); }), "seek 0") << c.what;
        EXPECT_FALSE(player().state.playing) << c.what;
        now += 1'000;
    }
}

TEST_F(VideoPoolAnchorTest, ASpeedOfZeroHoldsTheVideoStillWithoutSettingIt) {
    // A clip about to start: its video waits at its first picture.
    sync(true, 2'000, 0.0);
    EXPECT_FALSE(player().state.playing);
    EXPECT_EQ(player().state.speed, 1.0);
    EXPECT_EQ(player().log.filter("speed").size(), 0);
    now += 800;
    EXPECT_EQ(seekAfter([&] { sync(true, 2'000, 0.0, 0.5); }), std::nullopt) << "it does not run on";
    EXPECT_EQ(seekAfter([&] { sync(true, 2'000, 1.0); }), std::nullopt);
    EXPECT_TRUE(player().state.playing);
}

TEST_F(VideoPoolAnchorTest, AStillVideoIsSoughtExactlyAcrossItsLoopPoint) {
    // A 2 s video: its last frame and its frame 0 are one frame apart only while it runs.
    struct Case {
        const char* what;
        qint64 reportedMs;
        qint64 positionMs;
        double speed;
        bool playing;
        std::optional<QString> seek;
    };
    const std::vector<Case> cases = {
        {"paused 40 ms before the end, player on frame 0", 0, 1'960, 1, false, "seek 1960"},
        {"paused at the start, player on the last frame", 1'980, 0, 1, false, "seek 0"},
        {"a clip about to start, player on its last frame", 1'990, 0, 0.0, true, "seek 0"},
    };
    for (const Case& c : cases) {
        sync(c.playing, c.positionMs, c.speed);
        player().state.durationMs = 2'000;
        now += 100;
        // The player shows the pass's other end.
        player().state.positionMs = c.reportedMs;
        EXPECT_EQ(seekAfter([&] { sync(c.playing, c.positionMs, c.speed, 0.5); }), c.seek) << c.what;
    }
}

TEST(VideoAnchorLoop, PositionsOfALoopingPlayerAreComparedTheNearerWayRound) {
    struct Case {
        const char* what;
        std::int64_t a;
        std::int64_t b;
        std::int64_t length;
        std::uint64_t distance;
    };
    const std::int64_t unknown = -(std::int64_t(1) << 62);
    const Case cases[] = {
        {"same pass", 1'000, 1'300, 5'000, 300},
        {"across the seam", 4'990, 60, 5'000, 70},
        {"the last instant of a pass and its start", 5'000, 0, 5'000, 0},
        {"a length not known yet", 4'990, 60, 0, 4'930},
        {"a position not known", unknown, 100, 5'000, static_cast<std::uint64_t>(100) - static_cast<std::uint64_t>(unknown)},
    };
    for (const Case& c : cases) EXPECT_EQ(VideoAnchor::distance(c.a, c.b, c.length), c.distance) << c.what;
    EXPECT_EQ(VideoAnchor::withinLoop(5'100, 5'000), 100);
    EXPECT_EQ(VideoAnchor::withinLoop(4'999, 5'000), 4'999);
    EXPECT_EQ(VideoAnchor::withinLoop(12'000, 0), 12'000);
}
