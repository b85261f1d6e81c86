/*
 * Lays out text on the 1280 × 720 design surface and checks where its ink falls. Most tests turn a
 * set of fields into a glyph outline and compare bounding boxes or whole paths, for straight,
 * wrapped and bent text. The last one paints into an image and samples single pixels, because
 * effects do not show in the outline.
 */
#include "RenderTestSupport.h"

#include "model/DesignSurface.h"
#include "model/TextPaint.h"
#include "render/TextSurface.h"

using namespace brivon;
using brivon::testing::alphaAt;
using brivon::testing::blankImage;

namespace {

// One fixed font for all tests, because the expected ink edges depend on its glyph heights and
// side bearings.
const QString family = QStringLiteral("DejaVu Sans");

// The result of make is dereferenced unchecked, so the fields must be ones it accepts.
QRectF boundsOf(TextPaintFields fields) {
    return TextSurface::outline(designSurfaceSize(), *TextPaint::make(std::move(fields)), family).boundingRect();
}

QPainterPath outlineOf(TextPaintFields fields) {
    return TextSurface::outline(designSurfaceSize(), *TextPaint::make(std::move(fields)), family);
}

}  // namespace

TEST(TextSurface, StraightTextIsPlacedByItsAlignmentAndCentredVertically) {
    struct Case {
        TextAlignment align;
        double expectedX;
        double (*measure)(const QRectF&);
    };
    // Each case measures the edge that its alignment pins: 51.2 on the left, 640 in the middle,
    // 1228.8 on the right.
    const Case cases[] = {
        {TextAlignment::left, 0.04 * 1280, [](const QRectF& r) { return r.left(); }},
        {TextAlignment::center, 640, [](const QRectF& r) { return r.center().x(); }},
        {TextAlignment::right, 0.96 * 1280, [](const QRectF& r) { return r.right(); }},
    };
    for (const Case& c : cases) {
        const QRectF bounds = boundsOf({.text = "HIH", .size = 0.12, .align = c.align});
        // The glyphs' side bearings (about a tenth of the size) sit between the box and the ink.
        EXPECT_NEAR(c.measure(bounds), c.expectedX, 10) << textAlignmentName(c.align).toStdString();
        // One line of 1.2 × 86.4 pixels centred on the surface holds the glyphs.
        EXPECT_GT(bounds.top(), (720 - 103.68) / 2);
        EXPECT_LT(bounds.bottom(), (720 + 103.68) / 2);
        EXPECT_GT(bounds.height(), 50);
    }
}

TEST(TextSurface, LinesAreOnePointTwoTimesTheSizeApartAndWrapAtTheMargins) {
    const QRectF one = boundsOf({.text = "H", .size = 0.12});
    const QRectF two = boundsOf({.text = "H\nH", .size = 0.12});
    // Both texts use the same glyph, so its own height cancels out and one line step is left.
    EXPECT_NEAR(two.height() - one.height(), 103.68, 0.5);
    EXPECT_NEAR(two.center().y(), 360, 1);

    const QString longText = "Projection mapping on every wall of the old theatre tonight";
    const QRectF wrapped = boundsOf({.text = longText, .size = 0.12});
    // Two lines of ink stay below 207.36 pixels, so passing that takes at least three.
    EXPECT_GT(wrapped.height(), 2 * 103.68);
    EXPECT_LE(wrapped.width(), 0.92 * 1280);
    EXPECT_GE(wrapped.left(), 0.04 * 1280 - 1);

    // Bent, the same text stays on one circle, whatever its length.
    const QRectF bent = boundsOf({.text = longText, .size = 0.12, .arc = 60});
    // Wider than the 1177.6 pixels between the margins, which shows that bent text is not wrapped.
    EXPECT_GT(bent.width(), 0.92 * 1280);
}

TEST(TextSurface, ArcsStartAtHalfADegreeAndStopAt350) {
    const QPainterPath straight = outlineOf({.text = "ARC", .arc = 0});
    // The threshold applies to the size of the angle: 0.4 is still straight, while 0.5 and -0.5
    // both bend.
    EXPECT_EQ(outlineOf({.text = "ARC", .arc = 0.4}), straight);
    EXPECT_NE(outlineOf({.text = "ARC", .arc = 0.5}), straight);
    EXPECT_NE(outlineOf({.text = "ARC", .arc = -0.5}), straight);
    EXPECT_EQ(outlineOf({.text = "ARC", .arc = 400}), outlineOf({.text = "ARC", .arc = 350}));
    // On an arc a line break counts as a space, since there is only one line.
    EXPECT_EQ(outlineOf({.text = "A\nB", .arc = 90}), outlineOf({.text = "A B", .arc = 90}));
    EXPECT_TRUE(outlineOf({.text = "", .arc = 90}).isEmpty());
    EXPECT_TRUE(outlineOf({.text = ""}).isEmpty());
}

TEST(TextSurface, PositiveArcsArchAndNegativeOnesBow) {
    // The middle letter stands upright on the surface's centre; the ends drop below it on an
    // arch and rise above it in a bowl.
    const auto extents = [](double arc) {
        // Nine equal letters put the fifth on x = 640, so a strip from 635 to 645 cuts out that
        // letter alone.
        const QPainterPath all = outlineOf({.text = "IIIIIIIII", .size = 0.2, .arc = arc});
        QPainterPath strip;
        strip.addRect(QRectF(635, 0, 10, 720));
        return std::pair(all.boundingRect(), all.intersected(strip).boundingRect());
    };
    const auto [arch, archMiddle] = extents(60);
    EXPECT_NEAR(archMiddle.bottom(), 360, 2);
    EXPECT_GT(arch.bottom(), archMiddle.bottom() + 20);
    EXPECT_NEAR(arch.top(), archMiddle.top(), 2);
    const auto [bowl, bowlMiddle] = extents(-60);
    EXPECT_NEAR(bowlMiddle.bottom(), 360, 2);
    EXPECT_LT(bowl.top(), bowlMiddle.top() - 20);
}

TEST(TextSurface, EffectsDrawExtraCopiesUnderTheText) {
    const auto text = TextPaint::make({.text = "I", .size = 0.5, .argb = 0xFFFFFFFF});
    // Without blur the shadow is a sharp copy, so its colour can be compared with no tolerance.
    const LayerEffects shadow{.shadow = ShadowEffect{.offset = QPointF(60, 0), .blur = 0, .argb = 0xFFFF0000}};
    QImage image = blankImage(QSize(1280, 720));
    {
        // The painter ends with this block, before the pixels are read.
        QPainter painter(&image);
        TextSurface::paint(painter, designSurfaceSize(), *text, shadow, family);
    }
    // The shadow is moved by 60 × 720 / 1080 = 40 pixels to the right.
    const QRectF glyph = TextSurface::outline(designSurfaceSize(), *text, family).boundingRect();
    const int y = static_cast<int>(glyph.center().y());
    EXPECT_TRUE(brivon::testing::pixelIs(image, static_cast<int>(glyph.center().x()), y, Qt::white, 0));
    // Two pixels inside the shadow's right edge; the next check lies three pixels beyond it.
    EXPECT_TRUE(brivon::testing::pixelIs(image, static_cast<int>(glyph.right() + 40 - 2), y, Qt::red, 0));
    EXPECT_EQ(alphaAt(image, static_cast<int>(glyph.right() + 40 + 3), y), 0);
    EXPECT_EQ(alphaAt(image, static_cast<int>(glyph.left() - 3), y), 0);
}
