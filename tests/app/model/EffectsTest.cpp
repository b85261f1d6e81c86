/*
 * Checks the value types behind a layer's look: its optional effects and the transform that places
 * its content. Changes go through copyWith, which returns a new value and keeps whatever is not
 * named. The transform is tested both as an exact identity check and as a mapping of points on a
 * 1280 by 720 design surface.
 */
#include "ModelTestSupport.h"

#include "model/ContentTransform.h"
#include "model/LayerEffects.h"

using namespace brivon;
using brivon::testing::nearPoint;

TEST(LayerEffects, ClearFlagsWinAndEmptinessFollows) {
    const LayerEffects none;
    EXPECT_TRUE(none.isEmpty());
    const LayerEffects stroked = none.copyWith({.stroke = StrokeEffect{}});
    EXPECT_FALSE(stroked.isEmpty());
    // A field left out of copyWith means keep, so an effect cannot be removed by passing nothing;
    // that takes its own flag.
    EXPECT_TRUE(stroked.copyWith({.clearStroke = true}).isEmpty());

    const LayerEffects all = none.copyWith({.stroke = StrokeEffect{}, .shadow = ShadowEffect{}, .glow = GlowEffect{},
                                            .bevel = BevelEffect{}});
    // Both a new glow and the flag are given: the flag wins, and the other three effects stay.
    const LayerEffects noGlow = all.copyWith({.glow = GlowEffect{.radius = 3}, .clearGlow = true});
    EXPECT_FALSE(noGlow.glow.has_value());
    EXPECT_TRUE(noGlow.stroke && noGlow.shadow && noGlow.bevel);
}

TEST(LayerEffects, DefaultsAndCopies) {
    const ShadowEffect shadow;
    EXPECT_TRUE(nearPoint(shadow.offset, QPointF(8, 8)));
    // The top byte is alpha: 0xCC is 204 of 255, or 80 % opaque black.
    EXPECT_EQ(shadow.argb, 0xCC000000u);
    EXPECT_EQ(GlowEffect{}.argb, 0xFF42C8F5u);

    const BevelEffect bevel = BevelEffect{}.copyWith({.depth = 3});
    EXPECT_DOUBLE_EQ(bevel.depth, 3);
    EXPECT_EQ(bevel.highlight, 0xB3FFFFFFu);
    EXPECT_EQ(bevel.shadow, 0xB3000000u);

    const ShadowEffect moved = shadow.copyWith({.offset = QPointF(1, 2)});
    EXPECT_TRUE(nearPoint(moved.offset, QPointF(1, 2)));
    EXPECT_DOUBLE_EQ(moved.blur, 12);
    EXPECT_DOUBLE_EQ(StrokeEffect{}.copyWith({.argb = 0xFF000000}).width, 6);
}

TEST(ContentTransform, IdentityIsExact) {
    struct Case {
        const char* what;
        ContentTransform transform;
        bool identity;
    };
    // There is no tolerance and no reduction of angles: 360 degrees does not count as identity.
    // QPointF's own == is fuzzy and takes 1e-12 for zero, so the tiny offset would pass as none if
    // the points were compared with it. Negative zero equals zero.
    const Case cases[] = {
        {"default", {}, true},
        {"negative zero offset", {.offset = QPointF(-0.0, 0)}, true},
        {"full turn", {.rotation = 360}, false},
        {"scale a hair above 1", {.scale = 1.0000001}, false},
        {"tiny offset", {.offset = QPointF(0, 1e-12)}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.transform.isIdentity(), c.identity) << c.what;
}

TEST(ContentTransform, MapsDesignPoints) {
    // Offsets are fractions of the surface; rotation turns clockwise about its centre.
    EXPECT_TRUE(nearPoint(ContentTransform{.offset = QPointF(0.5, 0)}.map({640, 360}), QPointF(1280, 360)));
    // The offset scales with the surface's height: −0.5 × 720 = −360.
    EXPECT_TRUE(nearPoint(ContentTransform{.offset = QPointF(0, -0.5)}.map({0, 0}), QPointF(0, -360)));
    // The point lies 100 to the right of the centre (640, 360). Doubled that is 200, so x becomes
    // 840 and y stays.
    EXPECT_TRUE(nearPoint(ContentTransform{.scale = 2}.map({740, 360}), QPointF(840, 360)));
    // y grows downwards, so a clockwise quarter turn takes 100 to the right into 100 below the
    // centre.
    EXPECT_TRUE(nearPoint(ContentTransform{.rotation = 90}.map({740, 360}), QPointF(640, 460)));
    EXPECT_TRUE(nearPoint(ContentTransform{}.copyWith({.scale = 0.5}).map({0, 0}), QPointF(320, 180)));
}
