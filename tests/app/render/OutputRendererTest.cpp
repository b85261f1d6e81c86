/*
 * Checks what the output renderer puts on a square picture in each mode and while it changes from
 * one state to the next. The fixture keeps one renderer for a whole test, because a fade runs from
 * what that renderer drew before; a hand-moved clock decides how far it has come. The fade tests
 * draw a state, move the clock, draw again and read a pixel, and ask whether the renderer is still
 * animating.
 */
#include "RenderTestSupport.h"

#include "render/OutputRenderer.h"

using namespace brivon;
using namespace std::chrono_literals;
using brivon::testing::layerOf;
using brivon::testing::ManualClock;
using brivon::testing::pixelIs;
using brivon::testing::sceneOf;

namespace {

class OutputRendering : public ::testing::Test {
protected:
    void SetUp() override { context.setClock(clock.function()); }

    // A 16:9 scene filled red, drawn into a square: the box is 200 × 112.5 from y = 43.75.
    static OutputStatePtr stateOf(OutputMode mode, Duration transition = 0ms) {
        const ScenePtr scene = sceneOf({layerOf(R"({"id": "red", "shape": {"kind": "quad", "vertices": [[0,0],[1,0],[1,1],[0,1]]},
                                                  "paint": {"type": "color", "argb": 4294901760}})")},
                                       transition);
        return OutputState::make({.scene = scene, .mode = mode});
    }

    QImage draw(const OutputStatePtr& state) {
        // Magenta appears in none of the expected results, so an area the renderer leaves
        // unpainted can't pass for black.
        QImage image = brivon::testing::blankImage(QSize(200, 200), Qt::magenta);
        QPainter painter(&image);
        renderer.paint(painter, QSize(200, 200), state, {});
        return image;
    }

    ManualClock clock;
    RenderContext context{[](const QString&) -> std::optional<QString> { return std::nullopt; }};
    OutputRenderer renderer{context};
};

}  // namespace

TEST_F(OutputRendering, ShowsTheSceneInItsAspectRatioOnBlack) {
    const QImage image = draw(stateOf(OutputMode::normal));
    EXPECT_TRUE(pixelIs(image, 100, 20, Qt::black, 0));
    EXPECT_TRUE(pixelIs(image, 100, 100, Qt::red, 0));
    EXPECT_TRUE(pixelIs(image, 0, 50, Qt::red, 0));
    EXPECT_TRUE(pixelIs(image, 100, 180, Qt::black, 0));
    // The height is the limit here: 100 × 16/9 = 177.78 wide, and (400 − 177.78) / 2 = 111.11
    // centres it.
    EXPECT_EQ(OutputRenderer::aspectBox(QSizeF(400, 100), 16.0 / 9), QRectF(111.11111111111111, 0, 177.77777777777777, 100));

    OutputRenderer fresh(context);
    QImage empty = brivon::testing::blankImage(QSize(64, 64), Qt::magenta);
    QPainter painter(&empty);
    fresh.paint(painter, QSize(64, 64), OutputState::empty(OutputMode::normal), {});
    painter.end();
    EXPECT_TRUE(pixelIs(empty, 32, 32, Qt::black, 0));
    EXPECT_TRUE(pixelIs(empty, 32, 2, Qt::black, 0));
}

TEST_F(OutputRendering, BlackoutAndTestPatternHideTheLayers) {
    const QImage blackout = draw(stateOf(OutputMode::blackout));
    EXPECT_TRUE(pixelIs(blackout, 100, 100, Qt::black, 0));
    EXPECT_TRUE(pixelIs(blackout, 30, 60, Qt::black, 0));

    const QImage pattern = draw(stateOf(OutputMode::testPattern));
    // The pattern stays in the scene's box: (100, 20) is above the box's top at 43.75 and must be
    // black.
    EXPECT_TRUE(pixelIs(pattern, 100, 70, Qt::white, 0));
    EXPECT_TRUE(pixelIs(pattern, 50, 99, Qt::white, 0));
    EXPECT_TRUE(pixelIs(pattern, 30, 60, Qt::black, 0));
    EXPECT_TRUE(pixelIs(pattern, 100, 20, Qt::black, 0));
}

TEST_F(OutputRendering, ModeChangesCrossFadeOverTheTransition) {
    draw(stateOf(OutputMode::normal, 300ms));
    // No time has passed since the first drawing, so the fade is at its start and the old mode
    // still shows in full.
    EXPECT_TRUE(pixelIs(draw(stateOf(OutputMode::blackout, 300ms)), 100, 100, Qt::red, 0));
    // Half way the scene, at half opacity, lies under the black box at half opacity.
    clock.now += 150;
    EXPECT_NEAR(qRed(draw(stateOf(OutputMode::blackout, 300ms)).pixel(100, 100)), 64, 4);
    EXPECT_TRUE(renderer.isAnimating());
    clock.now += 150;
    // Each drawing passes a newly made but equal state; the fade must carry on through it and not
    // start again, or black would not be reached here.
    EXPECT_TRUE(pixelIs(draw(stateOf(OutputMode::blackout, 300ms)), 100, 100, Qt::black, 0));
    EXPECT_FALSE(renderer.isAnimating());
    // Without a transition the mode cuts.
    EXPECT_TRUE(pixelIs(draw(stateOf(OutputMode::normal)), 100, 100, Qt::red, 0));
}

TEST_F(OutputRendering, ALayerFadingToNewContentKeepsTheOutputAnimating) {
    const auto filled = [](const char* argb) {
        return OutputState::make({.scene = sceneOf({layerOf(std::string(R"({"id": "cor-1", "shape": {"kind": "quad",
            "vertices": [[0,0],[1,0],[1,1],[0,1]]}, "paint": {"type": "color", "argb": )") + argb + "}}")},
                                                   300ms)});
    };
    EXPECT_TRUE(pixelIs(draw(filled("4294901760")), 100, 100, Qt::red, 0));
    // The layer keeps its id and gets a new colour while the mode stays the same, so only the
    // layer's own fade is running, and the renderer must report that one as well.
    draw(filled("4278190335"));
    EXPECT_TRUE(renderer.isAnimating()) << "the view would stop asking for frames mid-fade";
    clock.now += 300;
    EXPECT_TRUE(pixelIs(draw(filled("4278190335")), 100, 100, Qt::blue, 0));
    EXPECT_FALSE(renderer.isAnimating());
}
