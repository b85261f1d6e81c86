// A GPU output window draws a frame only when its picture can differ from the last one. The tests
// give the pacer its ticks themselves and count the frames drawn over them: MON-1 1920x1080 at
// 0,0 and MON-2 1280x720 at 1920,0.
#include "ClipMaker.h"
#include "GlTestSupport.h"
#include "TestSupport.h"

#include "output/GlOutputSink.h"
#include "output/GlOutputView.h"
#include "output/OutputFramePacer.h"

#include "brivon_engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <vector>

namespace brivon::testing {
namespace {

const QRect onMon1(200, 100, 640, 360);
const QRect onMon2(2100, 100, 640, 360);

QImage screenPixels(const QRect& area) {
    for (QScreen* screen : QGuiApplication::screens()) {
        if (!screen->geometry().contains(area)) continue;
        const QRect local = area.translated(-screen->geometry().topLeft());
        return screen->grabWindow(0, local.x(), local.y(), local.width(), local.height()).toImage();
    }
    return {};
}

std::string still(QRgb argb) {
    return quadLayer("c", 0, 0, 1, 1, colour(argb));
}

class GpuRest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::screens().size(), 2) << "needs the two-monitor Xvfb";
        ASSERT_TRUE(QDir().mkpath(media.filePath("library")));
        mediaRoot = media.path();
        pacer.setTimed(false);
        renderer->setClock([this] { return nowUs; });
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        view = static_cast<host::GlOutputView*>(sink.createView().release());
        layout->addWidget(view);
        window.setGeometry(onMon2);
        window.show();
        ASSERT_TRUE(runUntil([&] { return view->isReady() && view->framesDrawn() > 0; }));
        // The window system's own paints of a window being mapped are over.
        ASSERT_TRUE(runUntil([&] { return ticks(5) == 0; }));
    }

    // Gives the pacer n ticks, each frame they ask for drawn before the next; how many were drawn.
    long long ticks(int n) {
        const long long before = view->framesDrawn();
        for (int i = 0; i < n; ++i) {
            pacer.tick();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            EXPECT_TRUE(runUntil([&] { return !view->framePending(); })) << "a frame asked for is never drawn";
        }
        return view->framesDrawn() - before;
    }
    // Ticks until the window's centre shows the colour; bounded only against a hang.
    bool shows(const QColor& expected, int tolerance = 3) {
        return runUntil([&] {
            ticks(1);
            const QImage pixels = screenPixels(window.geometry());
            return !pixels.isNull() && pixelIs(pixels, pixels.width() / 2, pixels.height() / 2, expected, tolerance);
        });
    }
    void send(const std::string& mappings, const std::string& extra = R"("mode": "normal", "playing": false)") {
        sink.send(stateOf(mappings, extra));
    }

    QTemporaryDir media;
    QString mediaRoot;
    std::int64_t nowUs = 1'000'000'000;
    std::shared_ptr<GlOutputRenderer> renderer = std::make_shared<GlOutputRenderer>([this] { return mediaRoot; });
    host::OutputFramePacer pacer;
    host::GlOutputSink sink{renderer, &pacer};
    QWidget window;
    host::GlOutputView* view = nullptr;
};

// Each state is drawn once; blackout and leaving it are states like any other.
TEST_F(GpuRest, EachNewStateIsDrawnOnceAndAStillOneNeverAgain) {
    struct Step {
        const char* what;
        std::string mappings;
        std::string extra;
        QColor shown;
    };
    const std::vector<Step> steps = {
        {"a red quad", still(0xFFFF0000), R"("mode": "normal", "playing": false)", Qt::red},
        {"another colour", still(0xFF0000FF), R"("mode": "normal", "playing": false)", Qt::blue},
        {"blackout", still(0xFF0000FF), R"("mode": "blackout", "playing": false)", Qt::black},
        {"out of blackout", still(0xFF0000FF), R"("mode": "normal", "playing": false)", Qt::blue},
        {"playing a still scene", still(0xFF0000FF), R"("mode": "normal", "playing": true)", Qt::blue},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        send(step.mappings, step.extra);
        EXPECT_EQ(ticks(1), 1);
        EXPECT_TRUE(shows(step.shown));
        EXPECT_EQ(ticks(20), 0);
    }
}

// Half a second of ticks without a frame and the pacer ticks ten times a second; a state wakes it.
TEST_F(GpuRest, ThePacerRestsWhileNothingIsDrawnAndWakesForAState) {
    send(still(0xFFFF0000));
    EXPECT_EQ(ticks(1), 1);
    EXPECT_FALSE(pacer.isResting());
    EXPECT_EQ(ticks(host::OutputFramePacer::ticksBeforeRest), 0);
    EXPECT_TRUE(pacer.isResting());
    send(still(0xFF0000FF));
    EXPECT_FALSE(pacer.isResting());
    EXPECT_EQ(ticks(1), 1);
    EXPECT_TRUE(shows(Qt::blue));
}

// A playing video draws at every tick; a paused one draws when its picture arrives, then rests.
// One that left the state is closed two seconds later without a frame.
TEST_F(GpuRest, VideosDrawWhileTheyHaveNewPictures) {
    ClipWriter::write(media.filePath("library/clip.mp4"), {.seconds = 4});
    const std::string video = quadLayer("v", 0, 0, 1, 1, R"({"type": "video", "path": "library/clip.mp4"})");
    send(video, R"("mode": "normal", "playing": false, "videoPositions": {"library/clip.mp4": 2500})");
    EXPECT_TRUE(shows(clipColour(2), 40)) << "the paused picture arrives without a new state";
    EXPECT_TRUE(runUntil([&] { return ticks(10) == 0; })) << "a paused video comes to rest";

    send(video, R"("mode": "normal", "playing": true, "videoPositions": {"library/clip.mp4": 2500})");
    ASSERT_TRUE(runUntil([&] { return renderer->holdsVideo("library/clip.mp4") && ticks(1) == 1; }));
    EXPECT_EQ(ticks(10), 10) << "a playing video asks for every tick";

    send(still(0xFF00FF00));
    EXPECT_EQ(ticks(1), 1);
    EXPECT_EQ(ticks(5), 0) << "the video that left is paused";
    EXPECT_TRUE(renderer->holdsVideo("library/clip.mp4"));
    nowUs += GlOutputRenderer::keptVideoUs;
    EXPECT_EQ(ticks(1), 0);
    EXPECT_FALSE(renderer->holdsVideo("library/clip.mp4")) << "closed without a frame";
    EXPECT_TRUE(shows(Qt::green));
}

// A modulation of the live input moves the picture at every tick while the input is fed.
TEST_F(GpuRest, LiveModulationDrawsWhileTheInputIsFed) {
    send(quadLayer("c", 0, 0, 1, 1, colour(0xFFFF0000),
                   R"("modulations": [{"id": "m", "source": "level", "prop": "opacity", "min": 0, "max": 1}])"));
    EXPECT_EQ(ticks(1), 1);
    EXPECT_EQ(ticks(5), 0) << "no input: nothing moves";

    brv_audio_source_start(nullptr, 48000);
    const std::vector<float> loud(480, 0.8f);
    long long drawn = 0;
    for (int i = 0; i < 10; ++i) {
        brv_audio_source_push(nullptr, loud.data(), static_cast<std::int32_t>(loud.size()));
        drawn += ticks(1);
    }
    EXPECT_EQ(drawn, 10);
    brv_audio_source_stop(nullptr);
    EXPECT_LE(ticks(1), 1) << "at most the frame that lets the envelope go";
    EXPECT_EQ(ticks(5), 0);
}

// A large image decodes off the frame path and shows once ready; a file that appears later shows
// too, without a new state.
TEST_F(GpuRest, ImagesThatBecomeReadyLaterAreShown) {
    QImage large(1400, 1000, QImage::Format_RGB32);
    large.fill(QColor(0, 200, 0));
    ASSERT_TRUE(large.save(media.filePath("library/large.png")));
    send(quadLayer("p", 0, 0, 1, 1, R"({"type": "image", "path": "library/large.png"})"));
    EXPECT_TRUE(shows(QColor(0, 200, 0)));
    EXPECT_EQ(ticks(10), 0);

    send(quadLayer("p", 0, 0, 1, 1, R"({"type": "image", "path": "library/late.png"})"));
    EXPECT_EQ(ticks(1), 1);
    EXPECT_EQ(ticks(5), 0);
    QImage late(64, 64, QImage::Format_RGB32);
    late.fill(QColor(200, 0, 200));
    ASSERT_TRUE(late.save(media.filePath("library/late.png")));
    EXPECT_EQ(ticks(1), 1);
    EXPECT_TRUE(shows(QColor(200, 0, 200)));
}

// The window shown again, or moved to the other screen, shows the last state, not black.
TEST_F(GpuRest, TheLastStateShowsAgainAfterHideShowAndAMove) {
    send(still(0xFFFF0000));
    ASSERT_TRUE(shows(Qt::red));
    window.hide();
    EXPECT_EQ(ticks(5), 0) << "a hidden window draws nothing";
    window.show();
    EXPECT_TRUE(shows(Qt::red));
    window.setGeometry(onMon1);
    EXPECT_TRUE(shows(Qt::red));
    window.setGeometry(onMon2);
    EXPECT_TRUE(shows(Qt::red));
    EXPECT_EQ(ticks(10), 0);
}

// The test pattern's labels name the window's size: a resize draws it again.
TEST_F(GpuRest, TheTestPatternIsDrawnAgainOnAResize) {
    send(still(0xFFFF0000), R"("mode": "testPattern", "playing": false)");
    EXPECT_EQ(ticks(1), 1);
    EXPECT_EQ(ticks(5), 0);
    const QImage before = view->grabFramebuffer();
    const long long drawn = view->framesDrawn();
    window.resize(480, 270);
    ASSERT_TRUE(runUntil([&] {
        ticks(1);
        return view->framesDrawn() > drawn && view->size() == QSize(480, 270);
    }));
    EXPECT_EQ(ticks(5), 0);
    EXPECT_NE(view->grabFramebuffer().size(), before.size());
}

}  // namespace
}  // namespace brivon::testing
