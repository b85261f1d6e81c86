#include "RenderTestSupport.h"

#include "render/TestPattern.h"

using namespace brivon;
using brivon::testing::blankImage;
using brivon::testing::pixelIs;

namespace {

const QColor accent = QColor::fromRgba(TestPattern::accent);

QImage pattern(QSize box, std::optional<QSizeF> window = std::nullopt) {
    QImage image = blankImage(box);
    QPainter painter(&image);
    TestPattern::paint(painter, box, QSizeF(1920, 1080), window, QStringLiteral("DejaVu Sans"));
    return image;
}

// Rows from `top` to `bottom` (exclusive) with a pixel near the colour between x = 800 and 950,
// left of the centre line, where only the labels' first characters can be.
int rowsWith(const QImage& image, int top, int bottom, QColor colour) {
    int rows = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 800; x < 950; ++x)
            if (brivon::testing::near(image.pixel(x, y), colour, 24)) {
                ++rows;
                break;
            }
    return rows;
}

}  // namespace

TEST(TestPattern, LabelsTheResolutionAndADifferentWindowSize) {
    struct Case {
        std::optional<QSizeF> window;
        QStringList labels;
    };
    const Case cases[] = {
        {std::nullopt, {"1920 × 1080"}},
        {QSizeF(1920, 1080), {"1920 × 1080"}},
        {QSizeF(1919.6, 1080.2), {"1920 × 1080"}},
        {QSizeF(3840, 2160), {"1920 × 1080", "→ 3840 × 2160"}},
        {QSizeF(1920, 1200), {"1920 × 1080", "→ 1920 × 1200"}},
    };
    for (const Case& c : cases) EXPECT_EQ(TestPattern::labels(QSizeF(1920, 1080), c.window), c.labels);
    EXPECT_EQ(resolutionLabel(QSizeF(1279.5, 719.4)), "1280 × 719");
}

TEST(TestPattern, DrawsGridCrossCirclesAndCornerMarks) {
    // 205 × 105: grid lines fall on pixel centres (x = 20.5, y = 10.5, …); m = 105.
    const QImage image = pattern(QSize(205, 105));
    EXPECT_TRUE(pixelIs(image, 15, 15, Qt::black, 0));
    EXPECT_TRUE(pixelIs(image, 20, 15, QColor(89, 89, 89), 4));
    EXPECT_TRUE(pixelIs(image, 15, 10, QColor(89, 89, 89), 4));
    EXPECT_TRUE(pixelIs(image, 102, 40, Qt::white, 0));
    EXPECT_TRUE(pixelIs(image, 70, 52, Qt::white, 0));
    EXPECT_TRUE(pixelIs(image, 1, 40, Qt::white, 0));
    EXPECT_TRUE(pixelIs(image, 203, 40, Qt::white, 0));
    // Outer circle (radius 42) in the accent colour, inner one (21) in white, at 30° above the axis.
    EXPECT_TRUE(pixelIs(image, 138, 31, accent, 40));
    EXPECT_TRUE(pixelIs(image, 120, 42, Qt::white, 60));
    // Corner marks run 6.3 along both edges from each corner.
    for (const QPoint p : {QPoint(1, 5), QPoint(5, 1), QPoint(203, 5), QPoint(199, 103), QPoint(1, 99)})
        EXPECT_TRUE(pixelIs(image, p.x(), p.y(), accent, 2)) << p.x() << "," << p.y();
    EXPECT_FALSE(brivon::testing::near(image.pixel(1, 12), accent, 40));
}

TEST(TestPattern, PutsTheLabelsUnderTheCentre) {
    // On 1920 × 1080 the first label is 64.8 high and starts at y = 594.
    const QImage alone = pattern(QSize(1920, 1080));
    EXPECT_EQ(rowsWith(alone, 545, 593, Qt::white), 0);
    EXPECT_GT(rowsWith(alone, 594, 680, Qt::white), 30);
    EXPECT_EQ(rowsWith(alone, 680, 760, accent), 0);

    const QImage twice = pattern(QSize(1920, 1080), QSizeF(3840, 2160));
    EXPECT_GT(rowsWith(twice, 680, 740, accent), 15);
}
