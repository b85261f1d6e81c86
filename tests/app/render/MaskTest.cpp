/*
 * Checks how a layer mask cuts painted content and how rendered masks are cached. The first two
 * tests apply a mask to a red picture through a `MaskImages` cache and read alpha back at chosen
 * pixels; the others ask the cache directly, using keys to see what it still holds.
 */
#include "RenderTestSupport.h"

#include "model/DesignSurface.h"
#include "model/LayerMask.h"
#include "render/MaskImages.h"
#include "render/MaskedSurface.h"

using namespace brivon;
using brivon::testing::alphaAt;
using brivon::testing::blankImage;
using brivon::testing::pixelIs;

namespace {

// Corners are fractions of the surface: on the 320 × 180 picture the default 0.25 to 0.75 runs
// from 80 to 240 across and 45 to 135 down, which gives the probes below their positions.
LayerMask::Ptr squareMask(double feather = 0, bool inverted = false, double from = 0.25, double to = 0.75) {
    return LayerMask::make({.vertices = {{QPointF(from, from)}, {QPointF(to, from)}, {QPointF(to, to)}, {QPointF(from, to)}},
                            .feather = feather,
                            .inverted = inverted});
}

// Red design-surface content at a quarter of its size, masked.
QImage masked(const LayerMask& mask, MaskImages& images) {
    QImage image = blankImage(QSize(320, 180), Qt::red);
    QPainter painter(&image);
    painter.scale(0.25, 0.25);
    // The content must be there before this call, since the mask works on what is already painted.
    MaskedSurface::apply(painter, mask, designSurfaceSize(), images);
    return image;
}

}  // namespace

TEST(MaskedSurface, HardMasksClipInsideOrOutsideTheOutline) {
    MaskImages images;
    const QImage inside = masked(*squareMask(), images);
    EXPECT_TRUE(pixelIs(inside, 160, 90, Qt::red));
    EXPECT_EQ(alphaAt(inside, 20, 20), 0);
    EXPECT_EQ(alphaAt(inside, 78, 90), 0);
    EXPECT_EQ(alphaAt(inside, 81, 90), 255);

    const QImage outside = masked(*squareMask(0, true), images);
    EXPECT_EQ(alphaAt(outside, 160, 90), 0);
    EXPECT_TRUE(pixelIs(outside, 20, 20, Qt::red));
    EXPECT_TRUE(pixelIs(outside, 0, 0, Qt::red));
    // A hard edge renders no image.
    EXPECT_EQ(images.size(), 0u);
}

TEST(MaskedSurface, FeatheredMasksFadeAcrossTheOutline) {
    MaskImages images;
    const QImage soft = masked(*squareMask(40), images);
    EXPECT_EQ(alphaAt(soft, 160, 90), 255);
    EXPECT_EQ(alphaAt(soft, 20, 90), 0);
    // x = 80 lies on the outline, where the fade is about half way, hence 128; 84 is further in
    // and must be more opaque.
    EXPECT_NEAR(alphaAt(soft, 80, 90), 128, 16);
    EXPECT_GT(alphaAt(soft, 84, 90), alphaAt(soft, 80, 90));
    EXPECT_EQ(images.size(), 1u);

    // Inverted, the surface's own edges stay opaque and only the outline fades.
    const QImage hole = masked(*squareMask(40, true), images);
    EXPECT_EQ(alphaAt(hole, 160, 90), 0);
    EXPECT_EQ(alphaAt(hole, 0, 0), 255);
    EXPECT_EQ(alphaAt(hole, 319, 179), 255);
    EXPECT_NEAR(alphaAt(hole, 80, 90), 128, 16);
}

TEST(MaskImages, KeepsTheEightMostRecentlyUsedImages) {
    MaskImages images;
    std::vector<LayerMask::Ptr> masks;
    // A different feather for each mask gives 17 different keys, enough to fill the cache and then
    // replace all eight images.
    for (int i = 0; i < 17; ++i) masks.push_back(squareMask(10 + i));
    EXPECT_TRUE(MaskImages::keyOf(*masks[0]).endsWith("@1280.0x720.0"));

    const MaskImages::Image first = images.get(*masks[0]);
    for (int i = 1; i < 8; ++i) images.get(*masks[i]);
    // Looking the first one up again saves it from the next eviction.
    EXPECT_EQ(images.get(*masks[0]), first);
    // Mask 1 is now the least recently used, so the ninth image pushes it out and not mask 0.
    images.get(*masks[8]);
    EXPECT_EQ(images.size(), 8u);
    EXPECT_TRUE(images.contains(MaskImages::keyOf(*masks[0])));
    EXPECT_FALSE(images.contains(MaskImages::keyOf(*masks[1])));

    // An evicted image lives on for whoever still draws with it; a new lookup renders anew.
    for (int i = 9; i < 17; ++i) images.get(*masks[i]);
    EXPECT_FALSE(images.contains(MaskImages::keyOf(*masks[0])));
    EXPECT_EQ(first->size(), QSize(1280, 720));
    // Holding `first` keeps its address taken, so a new image can't compare equal to it by chance.
    EXPECT_NE(images.get(*masks[0]), first);
}

TEST(MaskImages, KeysFollowTheMaskJsonIncludingVertexOrder) {
    const auto a = LayerMask::make({.vertices = {{QPointF(0.1, 0.1)}, {QPointF(0.9, 0.1)}, {QPointF(0.5, 0.9)}}, .feather = 8});
    const auto b = LayerMask::make({.vertices = {{QPointF(0.9, 0.1)}, {QPointF(0.1, 0.1)}, {QPointF(0.5, 0.9)}}, .feather = 8});
    EXPECT_NE(MaskImages::keyOf(*a), MaskImages::keyOf(*b));
    // The copy is another object with equal contents: keys depend on values, not on identity.
    EXPECT_EQ(MaskImages::keyOf(*a), MaskImages::keyOf(*a->copyWith({})));
    EXPECT_NE(MaskImages::keyOf(*a), MaskImages::keyOf(*a->copyWith({.inverted = true})));
}
