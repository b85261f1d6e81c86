/*
 * Checks that scenes drawn through OpenGL come out in colours worked out by hand, and in two tests
 * that the raster painter gives the same ones. The fixture supplies the picture the scenes need, a
 * shared context and the raster drawing. Two tests paint through a `GlFrame`, one of them half way
 * through a fade timed by a clock it moves itself. The other two show real widgets and grab their
 * framebuffer, which needs the view shown and valid first.
 */
#include "GlFrame.h"
#include "RenderTestSupport.h"
#include "TestSupport.h"

#include "render/OutputRenderer.h"
#include "render/OutputView.h"
#include "render/SceneView.h"

#include <QTemporaryDir>

using namespace brivon;
using namespace std::chrono_literals;
using brivon::testing::GlFrame;
using brivon::testing::layerOf;
using brivon::testing::sceneOf;

namespace {

// Layers that take every path of the OpenGL engine: a warp, a mesh, an offscreen group for
// opacity over effects, and the luma key's shader.
ScenePtr everyPath() {
    // From back to front: opaque blue, a half-opaque red warp with a white stroke, a half-opaque
    // green mesh and the keyed picture. Blue fills the frame and shows through the others; those
    // three don't overlap, which lets each probe test one of them.
    return sceneOf({
        layerOf(R"({"id": "under", "shape": {"kind": "quad", "vertices": [[0,0],[1,0],[1,1],[0,1]]},
                    "paint": {"type": "color", "argb": 4278190335}})"),
        layerOf(R"({"id": "warp", "shape": {"kind": "quad", "vertices": [[0.05,0.05],[0.45,0.1],[0.4,0.45],[0.1,0.4]]},
                    "paint": {"type": "color", "argb": 4294901760}, "opacity": 0.5,
                    "effects": {"stroke": {"width": 12.0, "argb": 4294967295}}})"),
        layerOf(R"({"id": "mesh", "shape": {"kind": "quad", "vertices": [[0.55,0.05],[0.95,0.05],[0.95,0.45],[0.55,0.45]]},
                    "paint": {"type": "color", "argb": 4278255360}, "opacity": 0.5,
                    "mesh": {"cols": 2, "rows": 2, "offsets": [[0,0],[0,0],[0,0],[0,0],[0.02,0.02],[0,0],[0,0],[0,0],[0,0]]}})"),
        layerOf(R"({"id": "key", "shape": {"kind": "quad", "vertices": [[0.1,0.55],[0.9,0.55],[0.9,0.95],[0.1,0.95]]},
                    "paint": {"type": "image", "path": "library/halves.png"}, "lumaKey": true})"),
    });
}

class OpenGlRendering : public ::testing::Test {
protected:
    void SetUp() override {
        // The left half is black, which the luma key makes transparent, and the right half white,
        // which it keeps. The layers using it are centred, so the change falls at the middle of
        // the frame.
        QImage halves(64, 36, QImage::Format_RGB32);
        for (int y = 0; y < 36; ++y)
            for (int x = 0; x < 64; ++x) halves.setPixel(x, y, x < 32 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        QDir().mkpath(media.filePath("library"));
        ASSERT_TRUE(halves.save(media.filePath("library/halves.png")));
        // The tests read the first drawing of the picture, so it must not still be loading on a
        // worker thread.
        context->images().setSynchronous(true);
    }

    QImage raster(const OutputStatePtr& state, QSize size) {
        QImage image = brivon::testing::blankImage(size);
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        // A renderer made for this one drawing carries no fade over from an earlier state.
        OutputRenderer(*context).paint(painter, size, state, {});
        return image;
    }

    // Declared before the context, whose path lookup uses it, so that the folder is destroyed
    // after the fixture lets go of the context.
    QTemporaryDir media;
    std::shared_ptr<RenderContext> context = std::make_shared<RenderContext>(
        [this](const QString& path) -> std::optional<QString> { return media.filePath(path); });
};

}  // namespace

TEST_F(OpenGlRendering, FramebufferPicturesMatchTheRasterOnes) {
    GlFrame frame(QSize(320, 180));
    ASSERT_TRUE(frame.isValid());
    const OutputStatePtr state = OutputState::make({.scene = everyPath()});
    OutputRenderer renderer(*context);
    frame.paint([&](QPainter& p) { renderer.paint(p, QSize(320, 180), state, {}); });
    const QImage gl = frame.image();
    const QImage cpu = raster(state, QSize(320, 180));
    struct Probe {
        QPoint at;
        QColor colour;
    };
    // Each value is the mix by hand: half red over blue is 255 × 0.5 = 128 red and 127 blue. The
    // warp's top edge is at y = 13.5 where x = 80, so (80, 13) hits the white stroke, which over
    // blue gives (128, 128, 255).
    const Probe probes[] = {
        {{75, 40}, QColor(128, 0, 127)},  // the half-transparent warp over blue
        {{80, 13}, QColor(128, 128, 255)},  // its stroke, in the same group
        {{240, 40}, QColor(0, 128, 127)},  // the half-transparent mesh
        {{100, 135}, QColor(0, 0, 255)},    // the keyed-away black half
        {{220, 135}, QColor(255, 255, 255)},
    };
    for (const Probe& p : probes) {
        // Both engines are held to the hand-worked colour rather than to each other, so an error
        // they share still fails.
        EXPECT_TRUE(brivon::testing::near(gl.pixel(p.at), p.colour, 12)) << "OpenGL at " << p.at.x() << "," << p.at.y();
        EXPECT_TRUE(brivon::testing::near(cpu.pixel(p.at), p.colour, 12)) << "raster at " << p.at.x() << "," << p.at.y();
    }
}

TEST_F(OpenGlRendering, OutputViewDrawsItsStateOnScreen) {
    OutputView view(context);
    view.resize(320, 180);
    view.setState(OutputState::make({.scene = everyPath()}));
    view.show();
    // The widget has no OpenGL context until it has been shown and initialised, so there is no
    // frame to grab before this.
    ASSERT_TRUE(brivon::testing::runUntil([&] { return view.isValid(); }));
    const QImage shown = view.grabFramebuffer().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_TRUE(brivon::testing::near(shown.pixel(100, 135), QColor(0, 0, 255), 12));
    EXPECT_TRUE(brivon::testing::near(shown.pixel(220, 135), QColor(255, 255, 255), 12));
    EXPECT_TRUE(brivon::testing::near(shown.pixel(75, 40), QColor(128, 0, 127), 12));

    // The mode's cross-fade runs on screen too.
    view.setState(OutputState::make({.scene = everyPath()->copyWith({.transition = 0ms}), .mode = OutputMode::blackout}));
    // With a transition of zero the mode cuts, so this very frame is fully black and the tolerance
    // can be 0.
    const QImage black = view.grabFramebuffer();
    EXPECT_TRUE(brivon::testing::near(black.pixel(220, 135), Qt::black, 0));
}

TEST_F(OpenGlRendering, SceneViewLeavesItsBackgroundClearWhenTransparent) {
    const ScenePtr scene = sceneOf({layerOf(R"({"id": "half", "shape": {"kind": "quad", "vertices": [[0,0],[0.5,0],[0.5,1],[0,1]]},
                                              "paint": {"type": "color", "argb": 4294901760}})")});
    SceneView view(context);
    view.resize(200, 100);
    view.setScene(scene);
    view.show();
    ASSERT_TRUE(brivon::testing::runUntil([&] { return view.isValid(); }));
    QImage shown = view.grabFramebuffer().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_TRUE(brivon::testing::near(shown.pixel(50, 50), Qt::red, 4));
    EXPECT_TRUE(brivon::testing::near(shown.pixel(150, 50), Qt::black, 0));

    // What the editor draws under the view shows through where no layer is.
    view.setTransparent(true);
    shown = view.grabFramebuffer().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_TRUE(brivon::testing::near(shown.pixel(50, 50), Qt::red, 4));
    EXPECT_EQ(qAlpha(shown.pixel(150, 50)), 0);
}

TEST_F(OpenGlRendering, LayersInsideAFadingPictureOfTheSameSizeStayApart) {
    // Half way through a fade to blackout, the scene is one picture and its keyed full-screen
    // layer another of the same size inside it.
    brivon::testing::ManualClock clock;
    // Set before either renderer draws, so both measure the fade by the same clock.
    context->setClock(clock.function());
    const ScenePtr scene = sceneOf({layerOf(R"({"id": "under", "shape": {"kind": "quad", "vertices": [[0,0],[1,0],[1,1],[0,1]]},
                                               "paint": {"type": "color", "argb": 4278190335}})"),
                                    layerOf(R"({"id": "key", "shape": {"kind": "quad", "vertices": [[0,0],[1,0],[1,1],[0,1]]},
                                               "paint": {"type": "image", "path": "library/halves.png"}, "lumaKey": true})")},
                                   300ms);
    const OutputStatePtr shown = OutputState::make({.scene = scene});
    const OutputStatePtr dark = OutputState::make({.scene = scene, .mode = OutputMode::blackout});
    GlFrame frame(QSize(320, 180));
    ASSERT_TRUE(frame.isValid());
    OutputRenderer gl(*context);
    OutputRenderer cpu(*context);
    const auto both = [&](const OutputStatePtr& state) {
        frame.paint([&](QPainter& p) { gl.paint(p, QSize(320, 180), state, {}); });
        QImage image = brivon::testing::blankImage(QSize(320, 180));
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        cpu.paint(painter, QSize(320, 180), state, {});
        return std::pair(frame.image(), image);
    };
    // The order matters: the first drawing gives the renderers a state to fade from, the second
    // starts the fade at time 0, and only then does the clock move to 150 of 300 ms.
    both(shown);
    both(dark);
    clock.now += 150;
    const auto [onGl, onCpu] = both(dark);
    // White, worked through: 255 at half opacity is 127.5, and black at half opacity on top leaves
    // 64. On the left the key removes the picture's black, so the blue below it ends up at 64
    // instead.
    for (const QPoint at : {QPoint(80, 90), QPoint(240, 90)}) {
        // A quarter of the scene shows: half of it under half of the black.
        const QColor expected = at.x() < 160 ? QColor(0, 0, 64) : QColor(64, 64, 64);
        EXPECT_TRUE(brivon::testing::near(onCpu.pixel(at), expected, 12)) << "raster at " << at.x();
        EXPECT_TRUE(brivon::testing::near(onGl.pixel(at), expected, 12)) << "OpenGL at " << at.x();
    }
}
