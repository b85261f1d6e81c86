// Every view shows the picture of its time after seeks and pauses, and across the seam of two
// clips of one video: the canvas's drawing over its video pool, an output view over a pool of the
// states it received, the GPU output, and the app's OpenGL views, with players that run on the
// test's clock and decode a sought picture later on it. The FFmpeg player decodes the picture of a
// seam ahead, so that the seek there shows at once.
#include "ClipMaker.h"
#include "GlOutputState.h"
#include "GlVideoSource.h"
#include "ShowOnTestClock.h"
#include "TestPlayers.h"

#include "model/Clip.h"
#include "model/OutputState.h"
#include "model/QuadMapping.h"
#include "model/Shape.h"
#include "render/OutputRenderer.h"
#include "render/OutputView.h"
#include "render/RenderContext.h"
#include "render/SceneRenderer.h"
#include "render/SceneView.h"
#include "render/SeamCues.h"
#include "render/video/FfmpegVideoPlayer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <map>
#include <set>

namespace brivon::testing {
namespace {

using namespace std::chrono_literals;

constexpr qint64 thirtyFps = 33'333;

// A running player whose pictures are 30 a second, from the colour `base` on, and whose seek's
// picture is decoded `seekUs` of the test's clock later, the clock running on meanwhile while it
// plays, as a real player's does; until then it hands out the picture it showed before, or none
// before its first. A picture cued ahead is decoded at once: a seek within it shows at once.
class LandingPlayer : public RunningPlayer {
public:
    LandingPlayer(int base, qint64 durationUs, std::function<qint64()> nowUs, qint64 frameUs = thirtyFps)
        : RunningPlayer(durationUs / 1000, nowUs, frameUs, base), frameUs_(frameUs), nowUs_(std::move(nowUs)) {}

    void seekToUs(qint64 us) override {
        RunningPlayer::seekToUs(us);
        const qint64 cued = cueUs_.value_or(0) / frameUs_ * frameUs_;
        const bool served = cueUs_ && cued <= positionNowUs() && positionNowUs() < cued + frameUs_;
        landsAtUs_ = served ? nowUs_() : nowUs_() + seekUs;
        if (served) cueUs_.reset();
    }
    void cue(std::optional<qint64> us) override { cueUs_ = us; }
    bool seeking() const override { return nowUs_() < landsAtUs_; }
    QImage currentFrame() override {
        const bool landed = !seeking();
        if (landed) shown_ = numberAt(positionNowUs());
        const QImage picture = shown_ ? pictureOf(*shown_) : QImage();
        if (landed) ++takenLanded;
        if (const auto taken = std::exchange(whileTaken, {})) taken();
        return picture;
    }
    // A new picture at every seek and at its landing.
    quint64 frameSerial() const override { return 2 * seeksUs.size() + (seeking() ? 0 : 1); }

    static constexpr qint64 seekUs = 100'000;
    // Runs once, the next time a picture is taken, after it was chosen.
    std::function<void()> whileTaken;
    // Pictures taken from a landed seek.
    int takenLanded = 0;

private:
    qint64 frameUs_;
    std::function<qint64()> nowUs_;
    qint64 landsAtUs_ = 0;
    std::optional<qint64> cueUs_;
    // None before its first picture is decoded.
    std::optional<int> shown_;
};

// What a picture shows: the blue of its first pixel, none for no picture.
std::optional<int> shownBy(const QImage& picture) {
    if (picture.isNull()) return std::nullopt;
    return picture.pixelColor(0, 0).blue();
}

// The picture a scene's drawing shows on top; none when it shows none.
std::optional<int> shownBy(const SceneDrawing& drawing) {
    std::optional<int> shown;
    for (const LayerDrawing& layer : drawing.layers)
        for (const DesignPiece& piece : layer.pieces)
            if (!piece.image.isNull()) shown = shownBy(piece.image);
    return shown;
}

// The number a picture of a numbered clip shows.
int numberOfPicture(const QImage& picture) {
    int number = 0;
    for (int bit = 0; bit < numberBits; ++bit)
        number = number * 2 + (qGray(picture.pixel((2 * bit + 1) * picture.width() / (2 * numberBits), 18)) > 128);
    return number;
}

// Videos of `seconds` at 30 pictures a second, with the blue of their pictures from `base` on.
struct Video {
    QString key;
    int seconds;
    int base;
};
const Video videoA{QStringLiteral("library/a.mp4"), 3, 1};
const Video videoB{QStringLiteral("library/b.mp4"), 3, 128};
const Video videoC{QStringLiteral("library/c.mp4"), 8, 1};

// One layer over the whole output showing the video of `key`, or, with clips, what they show, cut
// from one to the next.
ScenePtr videoScene(const QString& key, std::vector<ClipPtr> clips = {}) {
    const QuadMappingPtr layer = QuadMapping::make({.id = "v", .shape = Shape::quad({{0, 0}, {1, 0}, {1, 1}, {0, 1}}),
                                                   .paint = clips.empty() ? PaintSourcePtr(VideoPaint::make(key))
                                                                          : PaintSourcePtr(ColorPaint::make(0xFF000000)),
                                                   .clips = std::move(clips),
                                                   .outputId = QStringLiteral("out-1")});
    return Scene::defaultScene()->copyWith({.mappings = std::vector<QuadMappingPtr>{layer}, .transition = Duration(0)});
}

ClipPtr clipOf(const Video& video, Duration start, Duration length, Duration in) {
    return Clip::make({.id = "clip-" + video.key + "-" + QString::number(start.count()),
                       .start = start,
                       .length = length,
                       .paint = VideoPaint::make(video.key),
                       .trimStart = in,
                       .mediaDuration = std::chrono::seconds(video.seconds)});
}

// The show as the editor runs it on the test's clock: the canvas's pool, a pool of the states an
// output view received and the GPU output, each with its own players. At every step each of the
// three shows one picture, or none.
class SeekAndSeam : public ShowOnTestClock {
protected:
    SeekAndSeam() : ShowOnTestClock(QSize(64, 36)) {}

    void SetUp() override {
        ShowOnTestClock::SetUp();
        for (const Video& video : {videoA, videoB, videoC}) {
            QFile file(root.filePath(video.key));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        context.setClock([clock = clock] { return clock->now().count() / 1000; });
    }

    VideoPlayerPtr playerFor(const QString& key, Renderer) override {
        const Video& video = key == videoB.key ? videoB : key == videoC.key ? videoC : videoA;
        return std::make_shared<LandingPlayer>(video.base, video.seconds * 1'000'000LL,
                                               [clock = clock] { return clock->now().count(); });
    }

    // What each renderer shows now.
    std::map<std::string, std::optional<int>> shown() {
        std::map<std::string, std::optional<int>> pictures;
        pictures["canvas"] = shownBy(canvas.prepare(QSizeF(64, 36), *container.read(editorResolvedProvider),
                                                    canvasPool->players(), false, 1));
        std::optional<int> output;
        if (received) {
            const OutputDrawing drawing = outputView.prepare(QSizeF(64, 36), received, receivedPool.players(), std::nullopt, 1);
            for (const OutputDrawing::Child& child : drawing.children)
                if (child.scene && !output) output = shownBy(*child.scene);
        }
        pictures["output view"] = output;
        const QColor gpu = draw().pixelColor(32, 18);
        pictures["gpu"] = gpu.blue() > 0 ? std::optional(gpu.blue()) : std::nullopt;
        return pictures;
    }

    // One step of the show: the clock moves on, states arrive, every renderer draws.
    std::map<std::string, std::optional<int>> step(Duration by = 10ms) {
        clock->advance(by);
        deliver();
        return shown();
    }

    void load(std::vector<ClipPtr> clips) { container.notifier(sceneProvider).load(videoScene({}, std::move(clips))); }

    using Seen = std::map<std::string, std::vector<std::pair<Duration, std::optional<int>>>>;

    void expectSeamInStep(const Seen& seen, int last, int inPoint);

    // What each renderer shows at each of `steps` steps, after `skipped` more: by the test clock's
    // time, which runs on where the playhead wraps.
    Seen record(int skipped, int steps) {
        for (int i = 0; i < skipped; ++i) step();
        Seen seen;
        for (int i = 0; i < steps; ++i)
            for (const auto& [renderer, picture] : step()) seen[renderer].emplace_back(clock->now(), picture);
        return seen;
    }

    Duration now() { return container.read(playbackProvider).time; }

    RenderContext context{[](const QString&) -> std::optional<QString> { return std::nullopt; }};
    SceneRenderer canvas{context};
    OutputRenderer outputView{context};
};

// Two clips of one 3 s video, the second at 6.5 s of the timeline from the video's 0.5 s, passed
// over twice: played from 6.2 s, then sought back there. Each renderer shows the first clip's last
// picture, holds no picture longer than two frames across the seam, and starts the second clip
// within a frame of its in-point: the seek there lands at once. The states do not say which of
// two clips that show the same place of the video plays: the outputs cue the seam of either.
TEST_F(SeekAndSeam, TheSeamOfTwoClipsOfOneVideoShowsBothInStep) {
    struct Case {
        const char* what;
        // Where the first clip, at 5 s, begins in the video.
        Duration firstIn;
        int last;
    };
    const Case cases[] = {
        {"the first clip to the video's end", 1500ms, 89},
        {"both clips over the same place", 500ms, 59},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load({clipOf(videoA, 5s, 1500ms, c.firstIn), clipOf(videoA, 6500ms, 1500ms, 500ms)});
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass);
            playback().seek(6200ms);
            playback().play();
            deliver();
            std::map<std::string, std::vector<std::pair<Duration, std::optional<int>>>> seen;
            while (now() < 6800ms) {
                const auto pictures = step();
                // Past the first seek's landing.
                if (now() < 6350ms) continue;
                for (const auto& [renderer, picture] : pictures) seen[renderer].emplace_back(now(), picture);
            }
            expectSeamInStep(seen, videoA.base + c.last, videoA.base + 15);
        }
        playback().stop();
        deliver();
    }
}

// What each renderer showed across a seam from the picture `last` to the in-point's.
void SeekAndSeam::expectSeamInStep(const Seen& seen, int last, int inPoint) {
    for (const auto& [renderer, pictures] : seen) {
        SCOPED_TRACE(renderer);
        ASSERT_TRUE(std::all_of(pictures.begin(), pictures.end(), [](const auto& p) { return p.second.has_value(); }));
        const auto lastShown =
            std::find_if(pictures.begin(), pictures.end(), [&](const auto& p) { return *p.second == last; });
        ASSERT_NE(lastShown, pictures.end()) << "the first clip's last picture";
        const auto second =
            std::find_if(lastShown, pictures.end(), [&](const auto& p) { return std::abs(*p.second - last) > 1; });
        ASSERT_NE(second, pictures.end());
        EXPECT_NEAR(*second->second, inPoint, 1) << "the second clip's first picture, at "
                                                 << second->first.count() / 1000 << " ms";
        // The longest time one picture stays.
        Duration longest{0};
        for (auto from = pictures.begin(); from != pictures.end();) {
            const auto to = std::find_if(from, pictures.end(), [&](const auto& p) { return p.second != from->second; });
            const Duration until = to == pictures.end() ? pictures.back().first : to->first;
            longest = std::max(longest, until - from->first);
            from = to;
        }
        EXPECT_LE(longest.count(), 2 * thirtyFps) << "a still picture";
    }
}

// Seeks while playing from one video's clip to another's and back, further than the clips' videos
// are sought ahead. The players of B have a picture of another time of B (a free run while A
// played) or, on the GPU output, none yet; A's have the picture of where A was left. Until the picture of the time sought is decoded, every renderer
// keeps the picture it showed just before the seek: never one decoded for an earlier time of the
// video sought, and never nothing.
TEST_F(SeekAndSeam, ASeekToAnotherClipKeepsThePictureUntilTheNewTimeIsDecoded) {
    load({clipOf(videoA, 0s, 3s, 0s), clipOf(videoB, 3s, 3s, 0s)});
    playback().seek(1200ms);
    deliver();
    // B's free run goes on meanwhile, far from where it will be sought.
    for (int i = 0; i < 200; ++i) step();
    playback().play();
    for (int i = 0; i < 30; ++i) step();
    std::map<std::string, std::optional<int>> before = step();
    for (const auto& [to, video] : {std::pair{3500ms, videoB}, std::pair{1000ms, videoA}}) {
        SCOPED_TRACE(to.count() / 1000);
        const Duration clipStart = video.key == videoB.key ? 3s : 0s;
        const int sought = static_cast<int>((to - clipStart).count() / thirtyFps);
        playback().seek(to);
        for (int i = 0; i < 60; ++i) {
            const auto pictures = step();
            // A picture of the video sought, decoded for the seek's time or later, up to the playhead's.
            const int truth = static_cast<int>((now() - clipStart).count() / thirtyFps);
            const auto decodedSince = [&, base = video.base](int picture) {
                return picture - base >= sought - 1 && picture - base <= truth + 1;
            };
            for (const auto& [renderer, picture] : pictures) {
                ASSERT_TRUE(picture.has_value()) << renderer << " at " << now().count() / 1000 << " ms";
                EXPECT_TRUE(picture == before[renderer] || decodedSince(*picture))
                    << renderer << " at " << now().count() / 1000 << " ms shows " << *picture << ", held "
                    << before[renderer].value_or(-1);
            }
        }
        before = step();
        for (const auto& [renderer, picture] : before) EXPECT_GE(picture.value_or(0), video.base) << renderer;
    }
    playback().stop();
    deliver();
}

// The seams of one video's clips, run under their own label.
class Seams : public SeekAndSeam {};

// One video over three clips: the first two run to the video's end, so both show
// its last second; the third goes on from its 4 s. Played across the third's start, every renderer
// goes from the second clip's last picture to the third's in-point at once: the seam cued is the
// one of the clip playing, not the first clip's that shows the same place.
TEST_F(Seams, TheSeamOfTheClipPlayingIsCuedWhereClipsShowTheSameTimes) {
    load({clipOf(videoC, 1s, 1500ms, 6500ms), clipOf(videoC, 2500ms, 2s, 6s), clipOf(videoC, 4500ms, 1s, 4s)});
    playback().seek(4200ms);
    playback().play();
    deliver();
    // Past the first seek's landing, to 0.3 s after the seam.
    expectSeamInStep(record(15, 45), videoC.base + 239, videoC.base + 120);
    playback().stop();
    deliver();
}

// The looping timeline's wrap from its last clip to its first, of one video, into a deep in-point
// (frame 150) and a shallow one (frame 15): every renderer goes from the last clip's last picture
// to the first clip's in-point at once, as at a seam within the timeline.
TEST_F(Seams, TheLoopsWrapIsASeamLikeAnyOther) {
    struct Case {
        const char* what;
        Duration firstIn;
        Duration lastIn;
        int last;
        int inPoint;
    };
    const Case cases[] = {
        {"a deep in-point", 5s, 500ms, 74, 150},
        {"a shallow in-point", 500ms, 5s, 209, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load({clipOf(videoC, 0s, 2s, c.firstIn), clipOf(videoC, 2s, 2s, c.lastIn)});
        ASSERT_TRUE(container.read(playbackProvider).loop);
        playback().seek(3700ms);
        playback().play();
        deliver();
        expectSeamInStep(record(15, 45), videoC.base + c.last, videoC.base + c.inPoint);
        playback().stop();
        deliver();
    }
}

// A seek while playing that arrives while the next clip's video is still being sought ahead, still,
// to that clip's in-point: that seek's picture is of another time than the one now asked for. Until
// the picture of the time sought is decoded, every renderer keeps the picture it showed before.
TEST_F(Seams, ASeekWhileTheNextClipIsSoughtAheadNeverShowsTheAheadPicture) {
    load({clipOf(videoA, 0s, 3s, 0s), clipOf(videoB, 3s, 1s, 1s)});
    playback().seek(1800ms);
    playback().play();
    deliver();
    // B is sought ahead from 2 s on, until a seek's time later.
    while (now() < 2000ms) step();
    std::map<std::string, std::optional<int>> before = step();
    const Duration to = 3500ms;
    playback().seek(to);
    // In B's pictures: its in-point's, then one more every frame.
    const auto pictureAt = [](Duration t) { return 30 + static_cast<int>((t - 3s).count() / thirtyFps); };
    for (int i = 0; i < 40; ++i) {
        const auto pictures = step();
        for (const auto& [renderer, picture] : pictures) {
            ASSERT_TRUE(picture.has_value()) << renderer << " at " << now().count() / 1000 << " ms";
            const int decoded = *picture - videoB.base;
            EXPECT_TRUE(picture == before[renderer] || (decoded >= pictureAt(to) - 1 && decoded <= pictureAt(now()) + 1))
                << renderer << " at " << now().count() / 1000 << " ms shows " << *picture << ", held "
                << before[renderer].value_or(-1);
        }
    }
    for (const auto& [renderer, picture] : step()) EXPECT_GE(picture.value_or(0), videoB.base + pictureAt(to)) << renderer;
    playback().stop();
    deliver();
}

// A still position that changed is sought however small the step, and shows the frame that time
// gives, in the pool and on a GPU output.
TEST(StillSteps, EveryStillStepShowsTheFrameOfItsTime) {
    constexpr qint64 twentyFiveFps = 40'000;
    struct Case {
        const char* what;
        qint64 fromMs;
        qint64 toMs;
        int picture;
    };
    const Case cases[] = {
        {"a millisecond back over a frame's start", 1'560, 1'559, 38},
        {"a millisecond on to a frame's start", 1'559, 1'560, 39},
        {"from afar", 3'444, 1'559, 38},
        {"within a frame", 1'561, 1'562, 39},
    };
    const QString key = QStringLiteral("library/a.mp4");
    const ScenePtr scene = videoScene(key);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qint64 nowUs = 1'000'000'000;
        const auto clock = [&nowUs] { return nowUs; };
        std::shared_ptr<LandingPlayer> pooled;
        VideoPool pool{[&](const VideoSource&) {
                           return pooled = std::make_shared<LandingPlayer>(0, 5'000'000, clock, twentyFiveFps);
                       },
                       [&nowUs] { return nowUs / 1000; }};
        const auto gpuPlayer = std::make_shared<LandingPlayer>(0, 5'000'000, clock, twentyFiveFps);
        GlVideoSource gpu(gpuPlayer);
        for (const qint64 ms : {c.fromMs, c.toMs}) {
            await(pool.sync(scene, false, {{key, ms}}, {{key, 1.0}}));
            gpu.sync(ms * 1000, 1, false);
            nowUs += 200'000;
            gpu.update();
        }
        EXPECT_EQ(shownBy(pooled->currentFrame()), c.picture) << "pool";
        EXPECT_EQ(shownBy(gpu.frame()), c.picture) << "gpu";
    }
}

// A video that plays once, sought near its end while playing and paused before that seek's picture
// came: its player's clock ran on from the seek a little longer than the show's did. The GPU output
// shows the paused time's picture, though the player has nothing more to decode there.
TEST(GlVideoSourcePaused, AVideoThatPlaysOnceShowsThePausedTimeInItsLastFrames) {
    struct Case {
        qint64 pausedMs;
        // How far the player ran past the paused time, and for how long since the seek.
        qint64 aheadMs;
        qint64 ranMs;
    };
    const Case cases[] = {{1'923, 15, 50}, {1'950, 20, 60}, {1'910, 25, 80}, {1'966, 1, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pausedMs);
        qint64 nowUs = 1'000'000'000;
        const auto player = std::make_shared<LandingPlayer>(0, 2'000'000, [&nowUs] { return nowUs; });
        GlVideoSource source(player);
        source.setLooping(false);
        const auto frame = [&](qint64 positionUs, bool playing) {
            source.sync(positionUs, 1, playing);
            source.update();
        };
        // Frames every 10 ms for `forUs`, the video at `fromUs` running on while it plays.
        const auto run = [&](qint64 fromUs, bool playing, qint64 forUs) {
            const qint64 since = nowUs;
            frame(fromUs, playing);
            while (nowUs - since < forUs) {
                nowUs += 10'000;
                frame(playing ? fromUs + nowUs - since : fromUs, playing);
            }
        };
        run(1'000'000, false, 200'000);
        run(1'000'000, true, 400'000);
        run((c.pausedMs + c.aheadMs - c.ranMs) * 1000, true, c.ranMs * 1000);
        ASSERT_TRUE(source.seeking());
        // Paused; then a frame whenever the source asks for one.
        frame(c.pausedMs * 1000, false);
        for (int vsync = 0; vsync < 60; ++vsync) {
            nowUs += 16'000;
            if (source.moving()) frame(c.pausedMs * 1000, false);
        }
        EXPECT_EQ(shownBy(source.frame()), c.pausedMs * 1000 / thirtyFps);
    }
}

// Paused 40 ms after a seek while playing, the sought picture is decoded while the view paints: the
// view paints again without being asked, and shows it.
TEST(PausedView, APictureDecodedWhileTheViewPaintsIsShownWithoutInput) {
    const QString key = QStringLiteral("library/a.mp4");
    const ScenePtr scene = videoScene(key);
    auto context = std::make_shared<RenderContext>([](const QString&) -> std::optional<QString> { return std::nullopt; });
    // Each view, and how it is told that the transport changed.
    struct View {
        std::unique_ptr<QWidget> widget;
        std::function<void(bool playing)> tell;
    };
    const std::function<View()> views[] = {
        [&] {
            auto view = std::make_unique<OutputView>(context);
            OutputView* raw = view.get();
            return View{std::move(view), [raw, &scene](bool playing) {
                            raw->setState(OutputState::make({.scene = scene, .playing = playing}));
                        }};
        },
        [&] {
            auto view = std::make_unique<SceneView>(context);
            SceneView* raw = view.get();
            return View{std::move(view), [raw, &scene](bool) { raw->setScene(scene); }};
        },
    };
    for (const auto& make : views) {
        qint64 nowUs = 1'000'000'000;
        std::shared_ptr<LandingPlayer> player;
        VideoPool pool{[&](const VideoSource&) {
                           return player = std::make_shared<LandingPlayer>(0, 2'000'000, [&nowUs] { return nowUs; });
                       },
                       [&nowUs] { return nowUs / 1000; }};
        await(pool.sync(scene, true, {{key, 1'900}}, {{key, 1.0}}));
        nowUs += 400'000;
        View view = make();
        SCOPED_TRACE(view.widget->metaObject()->className());
        view.tell(true);
        if (auto* output = qobject_cast<OutputView*>(view.widget.get())) output->setVideoPlayers(pool.players());
        if (auto* sceneView = qobject_cast<SceneView*>(view.widget.get())) sceneView->setVideoPlayers(pool.players());
        view.widget->resize(64, 36);
        view.widget->show();
        ASSERT_TRUE(runUntil([&] { return player->takenLanded > 0; })) << "plays";

        await(pool.sync(scene, true, {{key, 1'850}}, {{key, 1.0}}));
        nowUs += 40'000;
        await(pool.sync(scene, false, {{key, 1'890}}, {{key, 1.0}}));
        ASSERT_TRUE(player->seeking());
        drainEvents();
        // The decoding ends just after the next paint took the picture it had.
        player->takenLanded = 0;
        player->whileTaken = [&nowUs] { nowUs += LandingPlayer::seekUs; };
        view.tell(false);
        ASSERT_TRUE(runUntil([&] { return player->takenLanded > 0; })) << "shows the paused time";
        EXPECT_EQ(player->numberAt(player->positionNowUs()), 1'890'000 / thirtyFps);
    }
}

// Opens the player, plays it near its end and waits until the picture at 0.5 s, cued, is decoded.
void playCuedAtHalfASecond(FfmpegVideoPlayer& player) {
    await(player.initialise());
    player.setLooping(false);
    player.seekToUs(2'700'000);
    player.play();
    player.cue(500'000);
    ASSERT_TRUE(runUntil([&] {
        player.currentFrame();
        return player.cued();
    }));
}

// The FFmpeg player decodes a cued picture ahead while it plays elsewhere: a seek within it shows
// it at once, and the picture after it comes next.
TEST(FfmpegCue, ASeekToTheCuedPictureShowsItAtOnce) {
    QTemporaryDir media;
    const QString file = media.filePath(QStringLiteral("numbered.mp4"));
    ClipWriter::write(file, {.seconds = 3, .fps = 30, .width = 96, .height = 36, .numbered = true});
    FfmpegVideoPlayer player(file, FfmpegVideoPlayer::Sound::none);
    ASSERT_NO_FATAL_FAILURE(playCuedAtHalfASecond(player));
    // Held there, so that the pictures after it wait to be shown.
    player.pause();
    player.seekToUs(516'000);
    EXPECT_FALSE(player.seeking());
    EXPECT_EQ(numberOfPicture(player.currentFrame()), 15);
    EXPECT_FALSE(player.cued()) << "taken";
    // Decoding goes on after it.
    ASSERT_TRUE(runUntil([&] { return !player.upcomingFrame().isNull(); }));
    EXPECT_EQ(numberOfPicture(player.upcomingFrame()), 16);
    await(player.release());
}

// Only a seek within the cued picture shows it, still or running: one within a later picture (the
// next one, or further) shows that picture once decoded, never the cued one a frame early; nor
// does a seek after the cue was taken back.
TEST(FfmpegCue, ASeekOutsideTheCuedPictureShowsItsOwn) {
    QTemporaryDir media;
    const QString file = media.filePath(QStringLiteral("numbered.mp4"));
    ClipWriter::write(file, {.seconds = 3, .fps = 30, .width = 96, .height = 36, .numbered = true});
    struct Case {
        const char* name;
        bool running;
        bool cueTakenBack;
        qint64 targetUs;
        int picture;
    };
    // The 16th picture begins at 500 ms (the cued one), the 17th at 533.3 ms, the 19th at 600 ms.
    for (const Case& each : {Case{"still, next picture", false, false, 540'000, 16},
                             Case{"running, next picture", true, false, 540'000, 16},
                             Case{"still, two pictures on", false, false, 610'000, 18},
                             Case{"still, cue taken back", false, true, 516'000, 15}}) {
        SCOPED_TRACE(each.name);
        FfmpegVideoPlayer player(file, FfmpegVideoPlayer::Sound::none);
        ASSERT_NO_FATAL_FAILURE(playCuedAtHalfASecond(player));
        if (!each.running) player.pause();
        if (each.cueTakenBack) player.cue(std::nullopt);
        const int before = numberOfPicture(player.currentFrame());
        player.seekToUs(each.targetUs);
        // The picture shown before the seek stays until it lands: the first other one is its own.
        int landed = before;
        ASSERT_TRUE(runUntil([&] {
            landed = numberOfPicture(player.currentFrame());
            return landed != before;
        }));
        if (each.running) {
            EXPECT_GE(landed, each.picture);
        } else {
            EXPECT_EQ(landed, each.picture);
            ASSERT_TRUE(runUntil([&] { return !player.seeking(); }));
            EXPECT_EQ(numberOfPicture(player.currentFrame()), each.picture) << "held there";
        }
        await(player.release());
    }
}

// The in-point of the next seam of the clip under the playhead, the looping timeline's end
// included; only within a few seconds of the seam.
TEST(SeamCues, TheNextSeamOfTheClipUnderThePlayheadIsCued) {
    const Video film{QStringLiteral("library/long.mp4"), 60, 1};
    const Video loop{QStringLiteral("library/short.mp4"), 2, 1};
    const auto clip = [](const Video& video, Duration start, Duration length, Duration in, Clip::Changes changes = {}) {
        return clipOf(video, start, length, in)->copyWith(changes);
    };
    struct Case {
        const char* what;
        std::vector<ClipPtr> clips;
        Duration playhead;
        std::optional<qint64> cue;
        // The looping timeline's length; zero without the loop.
        Duration wrapAt = Duration(0);
    };
    const Case cases[] = {
        {"the second of two clips over the same place",
         {clip(film, 0s, 10s, 0s), clip(film, 10s, 10s, 0s), clip(film, 20s, 10s, 30s)}, 18s, 30'000'000},
        {"the second of two clips that run to the same end",
         {clip(film, 1s, 1500ms, 6500ms), clip(film, 2500ms, 2s, 6s), clip(film, 4500ms, 1s, 4s)}, 4200ms, 4'000'000},
        {"a seam further than seconds ahead", {clip(film, 0s, 10s, 0s), clip(film, 10s, 10s, 30s)}, 5s, std::nullopt},
        {"a looping first clip", {clip(loop, 0s, 7s, 0s, {.loop = true}), clip(loop, 7s, 3s, 1s)}, 5500ms, 1'000'000},
        {"trimmed clips", {clip(film, 2s, 3s, 4s), clip(film, 5s, 3s, 1s)}, 4s, 1'000'000},
        {"a clip at twice the speed", {clip(film, 0s, 4s, 0s, {.speed = 2.0}), clip(film, 4s, 4s, 1s)}, 2500ms, 1'000'000},
        {"after a seam, the next one", {clip(film, 0s, 5s, 0s), clip(film, 5s, 3s, 20s), clip(film, 8s, 4s, 40s)}, 6s,
         40'000'000},
        {"a clip that runs on into the next", {clip(film, 0s, 5s, 0s), clip(film, 5s, 5s, 5s)}, 4s, std::nullopt},
        {"another video next", {clip(film, 0s, 5s, 0s), clip(videoA, 5s, 3s, 0s)}, 4s, std::nullopt},
        {"a clip drawn over the end of the one playing", {clip(film, 0s, 10s, 0s), clip(film, 8s, 4s, 30s)}, 7s,
         30'000'000},
        {"the loop's wrap to the first clip", {clip(film, 0s, 2s, 5s), clip(film, 2s, 2s, 500ms)}, 3s, 5'000'000, 4s},
        {"the wrap without the loop", {clip(film, 0s, 2s, 5s), clip(film, 2s, 2s, 500ms)}, 3s, std::nullopt},
        {"the wrap further than seconds ahead", {clip(film, 0s, 2s, 5s), clip(film, 2s, 6s, 500ms)}, 3s, std::nullopt,
         8s},
        {"a last clip that ends before the timeline", {clip(film, 0s, 2s, 5s), clip(film, 2s, 2s, 500ms)}, 3s,
         std::nullopt, 5s},
        {"the wrap into a clip that runs on from the last", {clip(film, 0s, 2s, 4s), clip(film, 2s, 2s, 2s)}, 3s,
         std::nullopt, 4s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString key = c.clips.front()->paint->as<VideoPaint>()->path;
        EXPECT_EQ(seamCueUs(c.clips, key, c.playhead, c.wrapAt), c.cue);
    }
}

// A scrub: still times that come faster than a seek lands. The GPU output's video shows pictures
// on the way, and ends on the picture of the last time.
TEST(GlVideoSourceScrub, AScrubShowsPicturesOnTheWayAndEndsOnItsLastTime) {
    qint64 nowUs = 1'000'000'000;
    const auto player = std::make_shared<LandingPlayer>(0, 3'000'000, [&nowUs] { return nowUs; });
    GlVideoSource source(player);
    const auto frame = [&](qint64 positionUs) {
        source.sync(positionUs, 1, false);
        source.update();
    };
    std::set<int> shown;
    qint64 targetUs = 0;
    // A frame every 10 ms, each 20 ms further into the video.
    for (int step = 0; step < 100; ++step) {
        nowUs += 10'000;
        targetUs = 200'000 + step * 20'000;
        frame(targetUs);
        if (const std::optional<int> picture = shownBy(source.frame())) shown.insert(*picture);
    }
    EXPECT_GE(shown.size(), 5U) << "pictures on the way";
    // Then a frame whenever the source asks for one.
    for (int vsync = 0; vsync < 60; ++vsync) {
        nowUs += 16'000;
        if (source.moving()) frame(targetUs);
    }
    EXPECT_EQ(shownBy(source.frame()), targetUs / thirtyFps);
}

// The GPU output on its own, with the test's players on a clock the test drives.
class GpuSeek : public GlRendererTest {
protected:
    GpuSeek() : GlRendererTest(QSize(64, 36)) {}
    // The renderer stops its players as it goes, and they read this test's clock.
    ~GpuSeek() override { renderer.reset(); }

    void SetUp() override {
        GlRendererTest::SetUp();
        mediaRoot = root.path();
        QDir().mkpath(root.filePath(QStringLiteral("library")));
        for (const Video& video : {videoA, videoB}) {
            QFile file(root.filePath(video.key));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        renderer->setClock([this] { return nowUs; });
        renderer->setVideoPlayers([this](const QString& file) -> VideoPlayerPtr {
            const Video& video = file.endsWith(videoB.key) ? videoB : videoA;
            auto player = std::make_shared<LandingPlayer>(video.base, video.seconds * 1'000'000LL, [this] { return nowUs; });
            players[video.key] = player;
            return player;
        });
    }

    // A still state whose layer shows the video of `key`, with the videos at those places.
    void show(const QString& key, const std::map<QString, qint64>& positionsMs) {
        std::string positions;
        for (const auto& [video, ms] : positionsMs)
            positions += (positions.empty() ? "\"" : ", \"") + video.toStdString() + "\": " + std::to_string(ms);
        renderer->setState(stateOf(quadLayer("v", 0, 0, 1, 1, R"({"type": "video", "path": ")" + key.toStdString() + R"("})"),
                                   R"("mode": "normal", "playing": false, "videoPositions": {)" + positions + "}"));
    }

    // The blue of the picture drawn; none for black.
    std::optional<int> drawn() {
        const QColor colour = draw().pixelColor(32, 18);
        return colour.blue() > 0 ? std::optional(colour.blue()) : std::nullopt;
    }

    QTemporaryDir root;
    qint64 nowUs = 1'000'000'000;
    std::map<QString, std::shared_ptr<LandingPlayer>> players;
};

// The layer goes from A to B, whose player has a picture of another time of B. The seek to B's new
// time lands while the frame is being made, after its video took no picture: that frame still
// shows A, and the next one B's picture of its new time.
TEST_F(GpuSeek, ASeekThatLandsWhileTheFrameIsMadeShowsFromTheNextFrame) {
    show(videoA.key, {{videoA.key, 1000}, {videoB.key, 2000}});
    for (int i = 0; i < 3; ++i) {
        nowUs += 200'000;
        drawn();
    }
    ASSERT_EQ(drawn(), videoA.base + 30);
    players[videoB.key]->whileTaken = [this] { nowUs += LandingPlayer::seekUs; };
    show(videoB.key, {{videoB.key, 500}});
    EXPECT_EQ(drawn(), videoA.base + 30) << "B of 2 s is another time's picture";
    EXPECT_EQ(drawn(), videoB.base + 15);
}

// A video file that cannot be opened, sought while it opened: the layer shows the missing-source
// grey, as for any unreadable file, rather than waiting for a picture for ever.
TEST_F(GpuSeek, AVideoThatCannotBeOpenedShowsTheMissingSourceGrey) {
    const QString key = QStringLiteral("library/broken.mp4");
    QFile broken(root.filePath(key));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a video");
    broken.close();
    std::shared_ptr<FfmpegVideoPlayer> player;
    renderer->setVideoPlayers([&player](const QString& file) {
        return player = std::make_shared<FfmpegVideoPlayer>(file, FfmpegVideoPlayer::Sound::none);
    });
    show(key, {{key, 1000}});
    draw();
    ASSERT_TRUE(player);
    EXPECT_ANY_THROW(await(player->initialise()));
    EXPECT_FALSE(player->seeking()) << "the seek is never taken";
    draw();
    EXPECT_TRUE(pixelIs(draw(), 32, 18, QColor(0x33, 0x33, 0x33)));
}

}  // namespace
}  // namespace brivon::testing
