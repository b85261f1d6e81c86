// The test pattern of a GPU output, read back from the framebuffer.
#include "GlTestSupport.h"

#include <QDir>

namespace brivon::testing {
namespace {

const QColor accent(66, 200, 245);

// How many pixels of the area are within `tolerance` of the colour.
int countOf(const QImage& frame, const QRect& area, const QColor& colour, int tolerance = 40) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = frame.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance &&
                std::abs(c.blue() - colour.blue()) <= tolerance)
                ++count;
        }
    return count;
}

class GlPattern : public GlRendererTest {
protected:
    GlPattern() : GlRendererTest(QSize(960, 540)) {}
};

TEST_F(GlPattern, AFullHdOutputInAHalfSizeWindowShowsItsLandmarksAndBothLabels) {
    renderer->setState(stateOf(quadLayer("all", 0, 0, 1, 1, colour(0xFFFF0000)), R"("mode": "testPattern")"));
    const QImage frame = draw();
    if (const QString folder = qEnvironmentVariable("BRIVON_TEST_FRAMES"); !folder.isEmpty())
        frame.save(QDir(folder).filePath("pattern-960x540.png"));
    // Border, centre cross, a grid line of tenths, both circles and a corner mark.
    EXPECT_TRUE(pixelIs(frame, 1, 270, Qt::white, 60));
    EXPECT_TRUE(pixelIs(frame, 480, 60, Qt::white, 60));
    // A line of 1 pixel between two pixel columns: half of 0.35 white on each.
    EXPECT_TRUE(pixelIs(frame, 96, 60, QColor(45, 45, 45), 12));
    EXPECT_TRUE(pixelIs(frame, 60, 60, Qt::black));
    EXPECT_TRUE(pixelIs(frame, 480 + 216, 270 - 1, accent, 60) || pixelIs(frame, 480 + 216, 270 + 1, accent, 60));
    EXPECT_TRUE(pixelIs(frame, 480, 270 - 108, Qt::white, 60));
    EXPECT_TRUE(pixelIs(frame, 20, 1, accent, 30));
    EXPECT_TRUE(pixelIs(frame, 940, 538, accent, 30));
    // Below the centre: "1920 × 1080" in white, then "→ 960 × 540" in the accent colour.
    EXPECT_GT(countOf(frame, QRect(410, 298, 60, 36), Qt::white) + countOf(frame, QRect(490, 298, 60, 36), Qt::white), 150);
    EXPECT_GT(countOf(frame, QRect(410, 336, 140, 24), accent), 60);
    EXPECT_EQ(countOf(frame, QRect(410, 298, 140, 60), QColor(255, 0, 0), 60), 0) << "the scene is not drawn";

    // In a window of its own size there is one label.
    target.resize(QSize(1920, 1080));
    const QImage full = draw();
    EXPECT_GT(countOf(full, QRect(820, 596, 120, 72), Qt::white) + countOf(full, QRect(980, 596, 120, 72), Qt::white), 400);
    EXPECT_EQ(countOf(full, QRect(820, 672, 280, 60), accent), 0);
}

TEST_F(GlPattern, APortraitOutputIsFittedBetweenBars) {
    renderer->setState(stateOf("", R"("mode": "testPattern")", "[1080, 1920]"));
    target.resize(QSize(1920, 1080));
    const QImage frame = draw();
    // s = 0.5625: 607 × 1080 in the middle.
    EXPECT_TRUE(pixelIs(frame, 600, 540, Qt::black));
    EXPECT_TRUE(pixelIs(frame, 1320, 540, Qt::black));
    EXPECT_TRUE(pixelIs(frame, 958, 300, Qt::white, 80) || pixelIs(frame, 959, 300, Qt::white, 80));
    EXPECT_GT(countOf(frame, QRect(657, 0, 3, 1080), Qt::white, 60), 500) << "the left border";
}

}  // namespace
}  // namespace brivon::testing
