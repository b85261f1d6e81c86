// GPU outputs in step with the show: videos run on from the positions their states give, videos
// that leave for a moment keep their picture, and photos of many megapixels show.
#include "ClipMaker.h"
#include "GlOutputState.h"
#include "GlTestSupport.h"
#include "GlVideoSource.h"
#include "TestPlayers.h"
#include "render/video/VideoAnchor.h"

#include <QDir>
#include <QTemporaryDir>

namespace brivon::testing {
namespace {

// A state that repeats the values keeps the moment they arrived; any change of position, speed or
// playing starts again from the new value.
TEST(VideoAnchorTest, RepeatedValuesKeepTheAnchorAndChangesReset) {
    struct Step {
        const char* what;
        std::int64_t positionUs;
        double speed;
        bool playing;
        std::int64_t atUs;
        // Where the video is 100 ms after the step.
        std::int64_t expectedUs;
    };
    const Step steps[] = {
        {"paused: still", 2'000'000, 1, false, 0, 2'000'000},
        {"play from there", 2'000'000, 1, true, 1'000'000, 2'100'000},
        {"the same values later: runs on from play", 2'000'000, 1, true, 1'300'000, 2'400'000},
        {"the next step of the playhead", 2'500'000, 1, true, 1'500'000, 2'600'000},
        {"twice the speed", 2'500'000, 2, true, 1'600'000, 2'700'000},
        {"held still ahead of its clip", 700'000, 0, true, 1'700'000, 700'000},
        {"its clip begins: same position, a speed", 700'000, 1, true, 2'000'000, 800'000},
        {"paused", 910'000, 1, false, 2'300'000, 910'000},
    };
    std::optional<VideoAnchor> anchor;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        anchor = VideoAnchor::next(anchor, step.positionUs, step.speed, step.playing, step.atUs);
        EXPECT_EQ(anchor->positionAt(step.atUs + 100'000), step.expectedUs);
    }
}

class GlShowSync : public GlRendererTest {
protected:
    GlShowSync() {
        renderer->setClock([this] { return nowUs; });
    }
    bool showsAtCentre(const QColor& colour) {
        return runUntil([&] { return pixelIs(draw(), 960, 540, colour, 40); }, std::chrono::seconds(60));
    }

    std::int64_t nowUs = 1'000'000'000;
    QTemporaryDir media;
};

// A video that leaves the state (a clip ends, a cue jumps away) stays open, still, for two
// seconds: when it comes back within them its picture shows in the very first frame.
// A still video shows the frame asked for: its last frame and its frame 0 are one frame apart
// only while it runs.
TEST(GlVideoSourceTest, AStillVideoIsSoughtExactlyAcrossItsLoopPoint) {
    struct Case {
        const char* what;
        qint64 reportedMs;
        std::int64_t targetUs;
        double speed;
        bool playing;
        std::optional<QString> seek;
    };
    const Case cases[] = {
        {"paused 40 ms before the end, player on frame 0", 0, 1'960'000, 1, false, "seek 1960"},
        {"paused at the start, player on the last frame", 1'980, 0, 1, false, "seek 0"},
        {"a clip about to start, player on its last frame", 1'990, 0, 0.0, true, "seek 0"},
        {"playing across the seam, 30 ms apart", 1'990, 20'000, 1, true, std::nullopt},
        {"paused one frame after the player", 1'000, 1'033'000, 1, false, "seek 1033"},
        {"paused where the player is", 1'033, 1'033'000, 1, false, std::nullopt},
    };
    for (const Case& c : cases) {
        auto player = std::make_shared<ScriptedPlayer>("a.mp4");
        player->state.durationMs = 2'000;
        player->state.positionMs = c.reportedMs;
        GlVideoSource source(player);
        source.sync(c.targetUs, c.speed, c.playing);
        std::optional<QString> seek;
        for (const QString& call : player->log)
            if (call.startsWith("seek")) seek = call;
        EXPECT_EQ(seek, c.seek) << c.what;
    }
    // A running player is held before it is sought: it does not run on past the still target.
    auto running = std::make_shared<ScriptedPlayer>("a.mp4");
    running->state = {.initialised = true, .playing = true, .speed = 1, .positionMs = 500, .durationMs = 2'000};
    GlVideoSource held(running);
    running->log.clear();
    held.sync(1'033'000, 1, false);
    QStringList steps;
    for (const QString& call : running->log)
        if (call == "pause" || call.startsWith("seek")) steps << call;
    EXPECT_EQ(steps, QStringList({"pause", "seek 1033"}));
}

// A clip that does not loop runs on past its video's end until the show ends it: a video that
// plays once is held at its end, where a looping one goes on into its next pass.
TEST(GlVideoSourceTest, AVideoThatPlaysOnceIsHeldAtItsEnd) {
    struct Case {
        const char* what;
        bool looping;
        qint64 reportedMs;
        std::optional<QString> seek;
    };
    const Case cases[] = {
        {"plays once, at its end", false, 2'000, std::nullopt},
        {"plays once, started over", false, 60, "seek 2000"},
        {"loops, still at its end", true, 2'000, "seek 100"},
        {"loops, started over", true, 60, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto player = std::make_shared<ScriptedPlayer>("a.mp4");
        player->state = {.initialised = true, .playing = true, .speed = 1, .positionMs = c.reportedMs, .durationMs = 2'000};
        GlVideoSource source(player);
        source.setLooping(c.looping);
        EXPECT_EQ(player->log.contains("once"), !c.looping);
        // 0.1 s past the video's end.
        source.sync(2'100'000, 1, true);
        std::optional<QString> seek;
        for (const QString& call : player->log)
            if (call.startsWith("seek")) seek = call;
        EXPECT_EQ(seek, c.seek);
    }
    const std::optional<GlOutputState> state =
        GlOutputState::parse(R"({"scene": {}, "videoPositions": {"a.mp4": 2100}, "videosPlayedOnce": ["a.mp4", 7]})");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->playedOnce, std::set<std::string>{"a.mp4"});
    EXPECT_TRUE(GlOutputState::parse(R"({"scene": {}})")->playedOnce.empty()) << "a state from before: every video loops";
}

TEST_F(GlShowSync, AVideoThatLeavesIsKeptStillForTwoSeconds) {
    ASSERT_TRUE(QDir().mkpath(media.filePath("library")));
    ClipWriter::write(media.filePath("library/clip.mp4"), {.seconds = 4});
    mediaRoot = media.path();
    const std::string video = quadLayer("v", 0, 0, 1, 1, R"({"type": "video", "path": "library/clip.mp4"})");
    const QString withVideo =
        stateOf(video, R"("mode": "normal", "playing": false, "videoPositions": {"library/clip.mp4": 2500})");
    const QString without = stateOf(quadLayer("c", 0, 0, 1, 1, colour(0xFF0000FF)), R"("mode": "normal", "playing": false)");

    renderer->setState(withVideo);
    ASSERT_TRUE(showsAtCentre(clipColour(2)));
    renderer->setState(without);
    EXPECT_TRUE(pixelIs(draw(), 960, 540, QColor(Qt::blue)));
    nowUs += 1'900'000;
    draw();
    EXPECT_TRUE(renderer->holdsVideo("library/clip.mp4"));
    renderer->setState(withVideo);
    EXPECT_TRUE(pixelIs(draw(), 960, 540, clipColour(2), 40)) << "no frame without the video";

    renderer->setState(without);
    draw();
    nowUs += 2'000'000;
    draw();
    EXPECT_FALSE(renderer->holdsVideo("library/clip.mp4")) << "closed two seconds after it left";
}

// A photo beyond the image reader's allocation limit at full size is read scaled down, off the
// thread that draws, and shows once it is ready.
TEST_F(GlShowSync, APhotoOfFortyEightMegapixelsShows) {
    ASSERT_TRUE(QDir().mkpath(media.filePath("library")));
    QImage photo(8000, 6000, QImage::Format_RGB32);
    photo.fill(QColor(0, 200, 0));
    ASSERT_TRUE(photo.save(media.filePath("library/photo.jpg"), "JPEG", 90));
    mediaRoot = media.path();
    renderer->setState(stateOf(quadLayer("p", 0, 0, 1, 1, R"({"type": "image", "path": "library/photo.jpg"})")));
    EXPECT_TRUE(showsAtCentre(QColor(0, 200, 0)));
}

}  // namespace
}  // namespace brivon::testing
