#include "CanvasTestSupport.h"

#include "editor/canvas/GridPainter.h"
#include "editor/canvas/RulerPainter.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

using namespace brivon;
using namespace brivon::testing;

namespace {

QStringList labelsOf(const std::vector<RulerPainter::Tick>& ticks) {
    QStringList labels;
    for (const auto& tick : ticks)
        if (tick.major) labels << tick.label;
    return labels;
}

RulerPainter horizontalRuler(double zoom, double originX) {
    return RulerPainter({.horizontal = true, .outputExtent = 1920, .canvasExtent = 960, .matrix = viewOf(zoom, originX)});
}

}  // namespace

TEST(Rulers, NiceSteps) {
    const std::pair<double, double> cases[] = {{100, 100}, {101, 200}, {0.3, 0.5}, {7, 10}, {120, 200}, {30, 50}, {1, 1}, {2.5, 5}};
    for (const auto& [x, step] : cases) EXPECT_DOUBLE_EQ(RulerPainter::niceStep(x), step) << x;
}

TEST(Rulers, A1920PixelOutputAtZoomOneAndFour) {
    // 960 px wide at zoom 1: 0.5 screen pixels per output pixel, labels every 200 output pixels.
    std::vector<RulerPainter::Tick> ticks = horizontalRuler(1, 0).ticks(960);
    EXPECT_EQ(labelsOf(ticks), (QStringList{"0", "200", "400", "600", "800", "1000", "1200", "1400", "1600", "1800"}));
    ASSERT_GE(ticks.size(), 2u);
    EXPECT_DOUBLE_EQ(ticks[1].value, 40);  // minor ticks every 40
    EXPECT_DOUBLE_EQ(ticks[5].position, 100);  // the label 200 lies 100 screen pixels in
    EXPECT_DOUBLE_EQ(ticks.back().value, 1920);
    EXPECT_FALSE(ticks.back().major) << "1920 is a minor tick";

    // Zoom 4: labels every 50 output pixels, minor ticks every 10.
    ticks = horizontalRuler(4, 0).ticks(960);
    EXPECT_EQ(labelsOf(ticks).mid(0, 4), (QStringList{"0", "50", "100", "150"}));
    EXPECT_DOUBLE_EQ(ticks[1].value, 10);
    EXPECT_DOUBLE_EQ(ticks.back().value, 480);
}

TEST(Rulers, OnlyTheOutputIsMarked) {
    // The output starts 300 px into the ruler: nothing left of tick 0.
    std::vector<RulerPainter::Tick> ticks = horizontalRuler(1, 300).ticks(960);
    EXPECT_DOUBLE_EQ(ticks.front().value, 0);
    EXPECT_DOUBLE_EQ(ticks.front().position, 300);
    // The output starts 130 px before the ruler: the first tick inside the view comes first.
    ticks = horizontalRuler(1, -130).ticks(960);
    const auto firstShown = std::find_if(ticks.begin(), ticks.end(), [](const auto& tick) { return tick.position >= 0; });
    ASSERT_NE(firstShown, ticks.end());
    EXPECT_DOUBLE_EQ(firstShown->value, 280);
    EXPECT_FALSE(firstShown->major);
    EXPECT_EQ(labelsOf(ticks).front(), "400");
    // The vertical ruler follows y.
    const RulerPainter vertical({.horizontal = false, .outputExtent = 1080, .canvasExtent = 540, .matrix = viewOf(1, 500, 40)});
    EXPECT_DOUBLE_EQ(vertical.ticks(600).front().position, 40);
}

TEST(Grid, SpacingComesFromTheWidthAndNoLineLiesOnAnEdge) {
    struct Case {
        QSizeF resolution;
        double spacing;
        std::size_t vertical, horizontal;
    };
    const Case cases[] = {
        {{1920, 1080}, 200, 9, 5},
        {{1280, 720}, 100, 12, 7},
        {{3840, 2160}, 500, 7, 4},
        {{1080, 1920}, 100, 10, 19},
    };
    for (const Case& c : cases) {
        const GridPainter grid(c.resolution);
        EXPECT_DOUBLE_EQ(grid.spacing(), c.spacing) << c.resolution.width();
        EXPECT_EQ(grid.verticalLines().size(), c.vertical) << c.resolution.width();
        EXPECT_EQ(grid.horizontalLines().size(), c.horizontal) << c.resolution.width();
    }
}

TEST(Rulers, PaintsTicksAndLabels) {
    QImage image(960, 22, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    horizontalRuler(1, 0).paint(painter, image.size());
    painter.end();
    EXPECT_EQ(image.pixel(500, 2), QColor::fromRgba(RulerPainter::background).rgb()) << "above a tick";
    // The major tick at 200 output pixels rises 12 px from the inner edge at x = 100.
    EXPECT_EQ(image.pixel(100, 14), QColor::fromRgba(RulerPainter::lineColour).rgb());
    // A label right of it, in the label colour.
    bool labelled = false;
    for (int x = 102; x < 120 && !labelled; ++x)
        for (int y = 1; y < 12 && !labelled; ++y) labelled = qGreen(image.pixel(x, y)) > 0x60;
    EXPECT_TRUE(labelled);
}
