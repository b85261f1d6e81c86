/*
 * Checks how layer effects turn into drawing: as an ordered list of text passes, and as pixels
 * painted around a shape. The shape tests send one fixed square through paintPass, which runs one
 * of the painter's two halves on a fresh transparent image, and then probe single pixels.
 * paintPass does not fill the square itself, so whatever shows comes from an effect. The expected
 * positions follow from the square's edges at 60 and 140.
 */
#include "RenderTestSupport.h"

#include "model/LayerEffects.h"
#include "render/ShapeEffectsPainter.h"
#include "render/TextPass.h"

using namespace brivon;
using brivon::testing::alphaAt;
using brivon::testing::blankImage;
using brivon::testing::pixelIs;

namespace {

// A 80 × 80 square from (60, 60) on a 200 × 200 transparent image.
QPainterPath square() {
    // The edges lie on pixel boundaries, so the square covers pixels 60 to 139 with no partly
    // covered ones.
    QPainterPath path;
    path.addRect(QRectF(60, 60, 80, 80));
    return path;
}

// Runs just one half of the painter, so an effect that belongs to the other half must leave the
// image blank. The limit is the whole image.
QImage paintPass(const LayerEffects& effects, bool above, double scale = 1) {
    QImage image = blankImage(QSize(200, 200));
    QPainter painter(&image);
    const QRectF limit(0, 0, 200, 200);
    if (above)
        ShapeEffectsPainter::paintAbove(painter, square(), effects, scale, limit);
    else
        ShapeEffectsPainter::paintBelow(painter, square(), effects, scale, limit);
    return image;
}

bool empty(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) return false;
    return true;
}

// Without blur the shadow has a hard edge, which lets a test name its last dark pixel.
const ShadowEffect sharpShadow{.offset = QPointF(10, 10), .blur = 0, .argb = 0xFF000000};

}  // namespace

TEST(TextPasses, FollowTheEffectsInDrawingOrder) {
    const LayerEffects all{.stroke = StrokeEffect{.width = 3, .argb = 0xFF0000FF},
                           .shadow = ShadowEffect{.offset = QPointF(4, 6), .blur = 8, .argb = 0x80000000},
                           .glow = GlowEffect{.radius = 12, .argb = 0xFF00FF00},
                           .bevel = BevelEffect{.depth = 6, .highlight = 0xFFFFFFFF, .shadow = 0xFF101010}};
    // At scale 0.5 the shadow's offset (4, 6) becomes (2, 3) and its blur 8 becomes 2. The glow's
    // radius 12 becomes a stroke of 6 with blur 3, and the bevel's depth 6 two copies moved 3 each
    // way, the dark one first. The stroke's 3 is twice its scaled width of 1.5. Plain text comes
    // last, over the rest.
    const std::vector<TextPass> expected{
        {.offset = QPointF(2, 3), .argb = 0x80000000, .blur = 2},
        {.argb = 0xFF00FF00, .strokeWidth = 6, .blur = 3},
        {.offset = QPointF(3, 3), .argb = 0xFF101010, .blur = 1},
        {.offset = QPointF(-3, -3), .argb = 0xFFFFFFFF, .blur = 1},
        {.argb = 0xFF0000FF, .strokeWidth = 3},
        TextPass::plain(),
    };
    EXPECT_EQ(textPasses(all, 0.5), expected);
    EXPECT_EQ(textPasses(LayerEffects{}, 2), std::vector<TextPass>{TextPass::plain()});

    EXPECT_FALSE(TextPass::plain().foreground().has_value());
    const TextPass::Foreground glow = *expected[1].foreground();
    EXPECT_EQ(glow.color, QColor(0, 255, 0));
    EXPECT_EQ(glow.strokeWidth, 6);
    EXPECT_EQ(glow.blur, 3);
}

// Each effect goes to the half that must ignore it; the tests below check that the other half does
// draw it.
TEST(ShapeEffectsPainter, ShadowAndGlowGoBelowStrokeAndBevelAbove) {
    EXPECT_TRUE(empty(paintPass({.shadow = sharpShadow}, true)));
    EXPECT_TRUE(empty(paintPass({.stroke = StrokeEffect{}}, false)));
    EXPECT_TRUE(empty(paintPass({.glow = GlowEffect{}}, true)));
    EXPECT_TRUE(empty(paintPass({.bevel = BevelEffect{}}, false)));
}

TEST(ShapeEffectsPainter, ASharpShadowIsTheShapeMovedByTheScaledOffset) {
    struct Case {
        double scale;
        int lastShadowed;
    };
    // The right edge lands at 140 + 10 · scale: 150, 145 or 160, so the last dark pixel is one
    // less. Pixel (65, 65) is covered only at 0.5, where the shadow starts at 65 instead of 70 or
    // 80.
    for (const Case c : {Case{1, 149}, Case{0.5, 144}, Case{2, 159}}) {
        const QImage image = paintPass({.shadow = sharpShadow}, false, c.scale);
        EXPECT_TRUE(pixelIs(image, c.lastShadowed, 120, Qt::black, 0)) << c.scale;
        EXPECT_EQ(alphaAt(image, c.lastShadowed + 2, 120), 0) << c.scale;
        EXPECT_EQ(alphaAt(image, 65, 65), c.scale == 0.5 ? 255 : 0) << c.scale;
    }
    // A blurred shadow fades out beyond the offset outline.
    const QImage soft = paintPass({.shadow = ShadowEffect{.offset = QPointF(10, 10), .blur = 12, .argb = 0xFF000000}}, false);
    EXPECT_GT(alphaAt(soft, 155, 100), 0);
    EXPECT_LT(alphaAt(soft, 155, 100), 200);
}

TEST(ShapeEffectsPainter, StrokeAndGlowReachOutsideTheOutline) {
    const QImage stroke = paintPass({.stroke = StrokeEffect{.width = 6, .argb = 0xFFFFFFFF}}, true);
    // The stroke is centred on the outline: 6 wide at the edge x = 60, it spans 57 to 63.
    EXPECT_TRUE(pixelIs(stroke, 58, 100, Qt::white, 0));
    EXPECT_TRUE(pixelIs(stroke, 61, 100, Qt::white, 0));
    EXPECT_EQ(alphaAt(stroke, 55, 100), 0);
    EXPECT_EQ(alphaAt(stroke, 100, 100), 0);
    // On a 540-pixel-high output every width is halved.
    const QImage half = paintPass({.stroke = StrokeEffect{.width = 6, .argb = 0xFFFFFFFF}}, true, 0.5);
    // Now 3 wide, the stroke spans 58.5 to 61.5: pixel 57 is clear and pixel 59 fully covered.
    EXPECT_EQ(alphaAt(half, 57, 100), 0);
    EXPECT_EQ(alphaAt(half, 59, 100), 255);

    const QImage glow = paintPass({.glow = GlowEffect{.radius = 24, .argb = 0xFF00FF00}}, false);
    EXPECT_GT(alphaAt(glow, 50, 100), 60);
    // In premultiplied form pure green holds the same value as its alpha.
    EXPECT_EQ(qGreen(glow.pixel(50, 100)), alphaAt(glow, 50, 100));
    EXPECT_GT(alphaAt(glow, 100, 100), 240);
    EXPECT_EQ(alphaAt(glow, 5, 100), 0);
}

TEST(ShapeEffectsPainter, BevelStaysInsideWithLightDownRightAndShadeUpLeft) {
    const LayerEffects bevel{.bevel = BevelEffect{.depth = 8, .highlight = 0xFFFFFFFF, .shadow = 0xFF000000}};
    const QImage image = paintPass(bevel, true);
    // Dividing the alpha out first keeps a half-transparent white from reading as grey.
    const auto grey = [&](int x, int y) { return qGray(qUnpremultiply(image.pixel(x, y))); };
    EXPECT_GT(alphaAt(image, 136, 100), 128);
    EXPECT_GT(grey(136, 100), 160);
    EXPECT_GT(grey(100, 136), 160);
    EXPECT_GT(alphaAt(image, 64, 100), 128);
    EXPECT_LT(grey(64, 100), 60);
    EXPECT_LT(grey(100, 64), 60);
    EXPECT_EQ(alphaAt(image, 100, 100), 0);

    // However deep, nothing leaves the outline.
    const QImage deep = paintPass({.bevel = BevelEffect{.depth = 60}}, true);
    for (int x = 0; x < 200; ++x) {
        // Pixels 59 and 140 touch the outline from outside and are left unjudged. A depth of 60
        // exceeds the 40 from edge to centre.
        if (x >= 59 && x <= 140) continue;
        ASSERT_EQ(alphaAt(deep, x, 100), 0) << x;
        ASSERT_EQ(alphaAt(deep, 100, x), 0) << x;
    }
}
