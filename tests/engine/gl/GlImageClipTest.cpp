// Image clips at their edges, on the show's own transport and a clock the test drives: the GPU
// output and the canvas decode the pictures that clips bring within a second, so that a clip's
// first frame shows its picture; the GPU output and the canvas keep a layer's last picture while
// a new one loads, and show the missing-source grey only for a file that cannot be read. Before
// each tick the test lets every load in flight finish, drawing frames meanwhile, so that how long
// a load takes never decides what a frame may show. Large pictures go up in strips, row for row.
#include "../../app/editor/DisplayChannelFixture.h"
#include "GlTestSupport.h"
#include "HeldPool.h"
#include "TestPlayers.h"

#include "render/RenderContext.h"
#include "render/SceneRenderer.h"
#include "show/DerivedScenes.h"
#include "show/ExportingNotifier.h"
#include "show/SceneSync.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

namespace brivon::testing {
namespace {

using namespace std::chrono_literals;

constexpr Duration tick = 16ms;
const QSize frameSize(160, 90);
const QColor blue(0, 0, 255);
const QColor green(0, 200, 0);
const QColor red(220, 0, 0);
const QColor grey = QColor::fromRgba(0xFF333333);

ClipPtr imageClip(const QString& path, Duration start, Duration length) {
    return Clip::make({.id = path, .start = start, .length = length, .paint = ImagePaint::make(path)});
}

class GlImageClip : public GlRendererTest {
protected:
    GlImageClip() : GlRendererTest(frameSize) {}

    void SetUp() override {
        GlRendererTest::SetUp();
        mediaRoot = root.path();
        QDir().mkpath(root.filePath(QStringLiteral("library")));
        // Above a megapixel: decoded off the thread that draws, in every renderer.
        for (const auto& [path, colour] : {std::pair{"library/green.jpg", green}, std::pair{"library/red.jpg", red}}) {
            QImage photo(1600, 1200, QImage::Format_RGB32);
            photo.fill(colour);
            ASSERT_TRUE(photo.save(root.filePath(QString::fromLatin1(path)), "JPEG", 95));
        }
        QFile broken(root.filePath(QStringLiteral("library/broken.png")));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a picture");
        broken.close();
        sync = container.listen(sceneSyncProvider, [](bool) {});
    }

    PlaybackNotifier& playback() { return container.notifier(playbackProvider); }

    // Hands the states the display channel got since the last call to the GPU renderer, as the
    // host's GPU sink takes them.
    void deliver() {
        drainEvents();
        const std::vector<ui::MethodCall> calls = display.callsOf(QStringLiteral("setScene"));
        for (; delivered < calls.size(); ++delivered) renderer->setState(*calls[delivered].arguments.value("json").asString());
    }

    QImage drawCanvas() {
        QImage image(frameSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        canvas.paint(painter, QSizeF(frameSize), *container.read(editorResolvedProvider), {}, false);
        return image;
    }

    QTemporaryDir root;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<RenderContext> context = std::make_shared<RenderContext>(
        [this](const QString& path) -> std::optional<QString> { return root.filePath(path); });
    SceneRenderer canvas{*context};
    ui::UiEngine engine{QStringLiteral("main"), {}};
    HostMethodChannel display{engine.hostMessenger(), QStringLiteral("app.brivon/display")};
    state::Container container{{hostMessengerProvider.overrideWithValue(engine.appMessenger()),
                                mediaRootProvider.overrideWithValue(root.path()),
                                editorClockProvider.overrideWithValue(clock),
                                renderContextProvider.overrideWithValue(context)}};
    state::Subscription sync;
    std::size_t delivered = 0;
};

// A layer of its own blue with a green clip from 2 s to 4 s, a red one from 4 s to 6 s and one of
// a file that is not a picture from 7 s to 8 s, played from 0 to the end with a jump from 2.5 s to
// 4.5 s: the red picture was not due within a second, so it loads while the layer shows.
TEST_F(GlImageClip, AClipsFirstFrameShowsItsPictureAndALoadingOneKeepsTheLast) {
    const QuadMappingPtr photo = QuadMapping::make(
        {.id = "photo", .shape = Shape::quad(QuadMapping::defaultCorners()), .paint = ColorPaint::make(0xFF0000FF),
         .clips = {imageClip("library/green.jpg", 2s, 2s), imageClip("library/red.jpg", 4s, 2s),
                   imageClip("library/broken.png", 7s, 1s)},
         .outputId = QStringLiteral("out-1")});
    // A cut: the canvas does not fade from one paint to the next.
    container.notifier(sceneProvider).load(
        Scene::defaultScene()->copyWith({.mappings = std::vector<QuadMappingPtr>{photo}, .transition = Duration(0)}));
    bool jumped = false;
    bool redOnGpu = false;
    bool redOnCanvas = false;
    const auto check = [&](const QImage& gpu, const QImage& onCanvas) {
        const Duration t = container.read(playbackProvider).time;
        const auto is = [](const QImage& frame, QColor colour) {
            return pixelIs(frame, frameSize.width() / 2, frameSize.height() / 2, colour, 8);
        };
        const auto shows = [&](const char* renderer, const QImage& frame, std::initializer_list<QColor> allowed) {
            for (const QColor& colour : allowed)
                if (is(frame, colour)) return;
            ADD_FAILURE() << renderer << " at " << t.count() / 1000 << " ms of the timeline: "
                          << frame.pixelColor(frameSize.width() / 2, frameSize.height() / 2).name().toStdString();
        };
        if (t < 2s || (t >= 6s && t < 7s) || t >= 8s) {
            shows("gpu", gpu, {blue});
            shows("canvas", onCanvas, {blue});
        } else if (t < 4s) {
            shows("gpu", gpu, {green});
            shows("canvas", onCanvas, {green});
        } else if (t < 6s) {
            // Both hold the green picture until the red one is there; then it stays.
            redOnGpu = redOnGpu || is(gpu, red);
            redOnCanvas = redOnCanvas || is(onCanvas, red);
            shows("gpu", gpu, {redOnGpu ? red : green});
            shows("canvas", onCanvas, {redOnCanvas ? red : green});
        } else {
            shows("gpu", gpu, {grey});
            shows("canvas", onCanvas, {grey});
        }
    };

    if (container.read(playbackProvider).loop) playback().toggleLoop();
    playback().play();
    deliver();
    // The play stops at the timeline's end, 8 s, where the layer is blue again.
    while (container.read(playbackProvider).playing) {
        if (!jumped && container.read(playbackProvider).time >= 2500ms) {
            jumped = true;
            playback().seek(4500ms);
        } else {
            clock->advance(tick);
        }
        deliver();
        check(draw(), drawCanvas());
        if (::testing::Test::HasFailure()) return;
        // Every load in flight finishes before the playhead moves on; frames go on meanwhile.
        ASSERT_TRUE(runUntil([&] {
            check(draw(), drawCanvas());
            return ::testing::Test::HasFailure() ||
                   (!renderer->loadsImages() && !renderer->wantsFrame() && !context->images().isLoading());
        }));
    }
    ASSERT_FALSE(::testing::Test::HasFailure());
    EXPECT_TRUE(jumped);
    EXPECT_TRUE(redOnGpu && redOnCanvas) << "the red picture showed once it had loaded";
}

// A picture above a megapixel goes up in strips, each a texture of its own; drawn at its own size
// over the whole output, every row shows as in the file, those beside the seam too.
// The pictures the outputs are told to decode ahead: those a visible layer shows from an edge of
// one of its clips within a second, the start of a clip or what follows its end, also across a
// looping timeline's wrap; none while exporting.
TEST_F(GlImageClip, TheStateNamesThePicturesThatClipEdgesBringWithinASecond) {
    const auto layer = [](const char* id, const char* own, std::vector<ClipPtr> clips, bool visible) {
        return QuadMapping::make({.id = id, .shape = Shape::quad(QuadMapping::defaultCorners()),
                                  .paint = ImagePaint::make(own), .visible = visible, .clips = std::move(clips),
                                  .outputId = QStringLiteral("out-1")});
    };
    container.notifier(sceneProvider).load(Scene::defaultScene()->copyWith(
        {.mappings = std::vector<QuadMappingPtr>{
             layer("photo", "own.png",
                   {imageClip("first.png", 0s, 1s), imageClip("a.png", 2s, 2s), imageClip("b.png", 4s, 2s)}, true),
             layer("hidden", "own-hidden.png", {imageClip("hidden.png", 2s, 1s)}, false)}}));
    struct Case {
        const char* what;
        Duration at;
        bool playing;
        bool exporting;
        QStringList upcoming;
    };
    const Case cases[] = {
        {"a clip that ends: the layer's own picture", 500ms, false, false, {"own.png"}},
        {"a clip that starts, on a visible layer only", 1200ms, false, false, {"a.png"}},
        {"one clip after another", 3500ms, false, false, {"b.png"}},
        {"the last clip's end", 5500ms, false, false, {"own.png"}},
        {"the first clip after a looping timeline's wrap", 5500ms, true, false, {"first.png"}},
        {"nothing while exporting", 1200ms, false, true, {}},
        {"nothing beyond a second", 2500ms, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        container.notifier(exportingProvider).set(c.exporting);
        playback().seek(c.at);
        if (c.playing) playback().play();
        EXPECT_EQ(container.read(outputStateProvider)->upcomingImages, c.upcoming);
        playback().pause();
    }
}

// A numbered player whose picture follows its seeks, as a decoder's does once it has landed.
class SoughtPlayer : public NumberedPlayer {
public:
    using NumberedPlayer::NumberedPlayer;
    void seekTo(qint64 ms) override {
        NumberedPlayer::seekTo(ms);
        frame = static_cast<int>(ms / 40);
        ++serial;
    }
};

using GlHeldVideo = GlRendererTest;

// A layer leaves its video for a large picture whose decoding the test holds back, while the
// video's player is sought for its clip's next start: the layer keeps the video's last picture,
// not the player's new one, until the picture is there.
TEST_F(GlHeldVideo, ALayerWaitingForItsPictureKeepsTheVideosLastPicture) {
    QTemporaryDir root;
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("library"))));
    QFile placeholder(root.filePath(QStringLiteral("library/clip.mp4")));
    ASSERT_TRUE(placeholder.open(QIODevice::WriteOnly));
    placeholder.close();
    QImage photo(1600, 1200, QImage::Format_RGB32);
    photo.fill(green);
    ASSERT_TRUE(photo.save(root.filePath(QStringLiteral("library/green.jpg")), "JPEG", 95));
    mediaRoot = root.path();
    auto player = std::make_shared<SoughtPlayer>(QStringLiteral("library/clip.mp4"));
    player->state = {.initialised = true, .volume = 0, .durationMs = 2'000, .size = QSize(16, 9)};
    renderer->setVideoPlayers([player](const QString&) { return player; });
    QThreadPool decodes;
    renderer->setDecodePool(&decodes);
    // Picture 49 of the video, and picture 0: the numbers in the blue channel.
    const QColor last(0, 0, 49);
    const QColor first(0, 0, 0);

    renderer->setState(stateOf(quadLayer("v", 0, 0, 1, 1, R"({"type": "video", "path": "library/clip.mp4"})"),
                               R"("mode": "normal", "playing": false, "videoPositions": {"library/clip.mp4": 1960})"));
    ASSERT_TRUE(runUntil([&] { return pixelIs(draw(), 960, 540, last, 1); }));
    {
        const HeldPool held(decodes);
        renderer->setState(stateOf(quadLayer("v", 0, 0, 1, 1, R"({"type": "image", "path": "library/green.jpg"})"),
                                   R"("mode": "normal", "playing": true, "videoPositions": {"library/clip.mp4": 0},)"
                                   R"( "videoSpeeds": {"library/clip.mp4": 0})"));
        for (int frame = 0; frame < 5; ++frame) EXPECT_TRUE(pixelIs(draw(), 960, 540, last, 1)) << "frame " << frame;
        ASSERT_EQ(player->frame, 0) << "the player was sought for its next start";
    }
    EXPECT_TRUE(runUntil([&] { return pixelIs(draw(), 960, 540, green, 8); }));
    // The video comes back: its player's picture again, not the one held for the wait.
    renderer->setState(stateOf(quadLayer("v", 0, 0, 1, 1, R"({"type": "video", "path": "library/clip.mp4"})"),
                               R"("mode": "normal", "playing": false, "videoPositions": {"library/clip.mp4": 0})"));
    EXPECT_TRUE(runUntil([&] { return pixelIs(draw(), 960, 540, first, 1); }));
}

// A clip that does not loop runs on past its video's end until the show ends it: its video stays
// on its last picture, where a looping clip's video starts over.
TEST_F(GlHeldVideo, AVideoThatPlaysOnceStaysOnItsLastPicture) {
    QTemporaryDir root;
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("library"))));
    QFile placeholder(root.filePath(QStringLiteral("library/clip.mp4")));
    ASSERT_TRUE(placeholder.open(QIODevice::WriteOnly));
    placeholder.close();
    mediaRoot = root.path();
    struct Case {
        const char* what;
        const char* once;
        // The picture shown 0.1 s past the video's end, numbered in the blue channel.
        int picture;
    };
    const Case cases[] = {
        {"plays once", R"(, "videosPlayedOnce": ["library/clip.mp4"])", 50},
        {"loops", "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        renderer->mediaReset();
        auto player = std::make_shared<SoughtPlayer>(QStringLiteral("library/clip.mp4"));
        player->state = {.initialised = true, .volume = 0, .durationMs = 2'000, .size = QSize(16, 9)};
        renderer->setVideoPlayers([player](const QString&) { return player; });
        renderer->setState(stateOf(quadLayer("v", 0, 0, 1, 1, R"({"type": "video", "path": "library/clip.mp4"})"),
                                   std::string(R"("mode": "normal", "playing": false, "videoPositions": {"library/clip.mp4": 2100})") +
                                       c.once));
        EXPECT_TRUE(runUntil([&] { return pixelIs(draw(), 960, 540, QColor(0, 0, c.picture), 1); }));
    }
}

using GlStrips = GlRendererTest;

TEST_F(GlStrips, APictureInStripsShowsEveryRowAsInItsFile) {
    QTemporaryDir root;
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("library"))));
    QImage photo(1920, 1080, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x) photo.setPixel(x, y, qRgb((y * 37) & 255, (y * 91 + 50) & 255, x & 255));
    ASSERT_TRUE(photo.save(root.filePath(QStringLiteral("library/rows.png"))));
    mediaRoot = root.path();
    renderer->setState(stateOf(quadLayer("p", 0, 0, 1, 1, R"({"type": "image", "path": "library/rows.png"})")));
    QImage frame;
    ASSERT_TRUE(runUntil([&] {
        frame = draw();
        return renderer->holdsImage("library/rows.png") && !renderer->wantsFrame();
    }));
    for (int y = 0; y < photo.height(); ++y)
        for (const int x : {0, 777, photo.width() - 1})
            ASSERT_TRUE(pixelIs(frame, x, y, photo.pixelColor(x, y))) << "row " << y;
}

}  // namespace
}  // namespace brivon::testing
