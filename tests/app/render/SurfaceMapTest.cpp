#include "ModelTestSupport.h"

#include "render/SurfaceMap.h"

using namespace brivon;
using brivon::testing::colourLayer;
using brivon::testing::nearPoint;

namespace {

const QSizeF fullHd(1920, 1080);

std::optional<SurfaceMap> mapOf(ShapeKind kind, std::vector<QPointF> points, QSizeF resolution = fullHd) {
    return SurfaceMap::forMapping(*colourLayer("a", Shape::ofKind(kind, points)), resolution);
}

}  // namespace

TEST(SurfaceMap, QuadsAndEllipsesGoThroughTheirHomography) {
    const std::vector<QPointF> corners{QPointF(0.1, 0.2), QPointF(0.8, 0.1), QPointF(0.9, 0.9), QPointF(0.2, 0.7)};
    for (const ShapeKind kind : {ShapeKind::quad, ShapeKind::ellipse}) {
        const SurfaceMap map = *mapOf(kind, corners);
        EXPECT_TRUE(nearPoint(*map.toOutput(QPointF(0, 0)), corners[0], 1e-12));
        EXPECT_TRUE(nearPoint(*map.toOutput(QPointF(1, 1)), corners[2], 1e-12));
        EXPECT_TRUE(nearPoint(*map.toSurface(corners[3]), QPointF(0, 1), 1e-12));
        EXPECT_TRUE(nearPoint(*map.toSurface(*map.toOutput(QPointF(0.3, 0.6))), QPointF(0.3, 0.6), 1e-12));
    }
    // A singular quad maps back nothing: the point stays where it is.
    const SurfaceMap collapsed = *mapOf(ShapeKind::quad, std::vector<QPointF>(4, QPointF(0.5, 0.5)));
    EXPECT_EQ(*collapsed.toSurface(QPointF(0.2, 0.3)), QPointF(0.2, 0.3));
    EXPECT_EQ(*collapsed.toOutput(QPointF(0.2, 0.3)), QPointF(0.5, 0.5));
}

TEST(SurfaceMap, OtherShapesCoverFitTheDesignSurfaceIntoTheirBounds) {
    // 384 × 216 pixels: exactly 0.3 of 1280 × 720, no cropping.
    const SurfaceMap exact = *mapOf(ShapeKind::triangle, {QPointF(0.5, 0.4), QPointF(0.6, 0.6), QPointF(0.4, 0.6)});
    EXPECT_TRUE(nearPoint(*exact.toOutput(QPointF(0, 0)), QPointF(0.4, 0.4), 1e-12));
    EXPECT_TRUE(nearPoint(*exact.toOutput(QPointF(1, 1)), QPointF(0.6, 0.6), 1e-12));

    // 384 × 384 pixels: the 682.67-wide surface overhangs by 149.33 pixels on each side.
    const SurfaceMap square = *mapOf(ShapeKind::polygon, {QPointF(0.4, 0.2), QPointF(0.6, 0.2),
                                                          QPointF(0.6, 0.2 + 384.0 / 1080), QPointF(0.4, 0.2 + 384.0 / 1080)});
    EXPECT_NEAR(square.toOutput(QPointF(0, 0))->x() * 1920, 0.4 * 1920 - (1280 * 384.0 / 720 - 384) / 2, 1e-9);
    EXPECT_NEAR(square.toOutput(QPointF(0, 1))->y() * 1080, 0.2 * 1080 + 384, 1e-9);
    EXPECT_TRUE(nearPoint(*square.toSurface(*square.toOutput(QPointF(0.25, 0.8))), QPointF(0.25, 0.8), 1e-12));

    // A quad without exactly four vertices is fitted too.
    const SurfaceMap three = *mapOf(ShapeKind::quad, {QPointF(0.5, 0.4), QPointF(0.6, 0.6), QPointF(0.4, 0.6)});
    EXPECT_TRUE(nearPoint(*three.toOutput(QPointF(1, 1)), QPointF(0.6, 0.6), 1e-12));
}

TEST(SurfaceMap, LayersThatCannotBeDrawnHaveNoMap) {
    EXPECT_FALSE(mapOf(ShapeKind::quad, {QPointF(0, 1), QPointF(1, 0), QPointF(2, 0), QPointF(3, 0)}).has_value());
    EXPECT_FALSE(mapOf(ShapeKind::triangle, {QPointF(0.5, 0.5), QPointF(0.5, 0.5), QPointF(0.5, 0.5)}).has_value());
    // A flat outline still has a surface to cover: its width.
    EXPECT_TRUE(mapOf(ShapeKind::triangle, {QPointF(0.1, 0.5), QPointF(0.5, 0.5), QPointF(0.9, 0.5)}).has_value());
    EXPECT_FALSE(mapOf(ShapeKind::polygon, {}).has_value());
    EXPECT_FALSE(mapOf(ShapeKind::triangle, {QPointF(0.5, 0.4), QPointF(0.6, 0.6), QPointF(0.4, 0.6)}, QSizeF(0, 0)).has_value());

    // A self-crossing quad sends its vanishing line to infinity: such points have no image.
    const std::vector<QPointF> bowTie{QPointF(0, 0), QPointF(1, 0), QPointF(0, 1), QPointF(1, 1)};
    const SurfaceMap map = *mapOf(ShapeKind::quad, bowTie);
    const Homography h = *unitSquareToQuad(*quadOf(bowTie));
    // w = h6·x + h7·y + 1 vanishes at y = -1 / h7 on the left edge.
    ASSERT_NE(h[7], 0);
    EXPECT_FALSE(map.toOutput(QPointF(0, -1 / h[7])).has_value());
    EXPECT_TRUE(map.toOutput(QPointF(0, 0.25)).has_value());
}
