/*
 * Checks the mapping from the unit square to a quad, its inverse and product, and the 4 × 4
 * matrices built from it. A quad lists its corners in the order of unitSquare, and a homography
 * holds its nine numbers row by row, while a Matrix4 goes column by column. Results are mostly
 * compared by where points land. Quads that allow no mapping must give no value, in the functions
 * built on the mapping too.
 */
#include "ModelTestSupport.h"

#include "model/Homography.h"

#include <cmath>

using namespace brivon;
using brivon::testing::nearPoint;

namespace {

const Quad unitSquare{QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)};
// Opposite corners have different sums, (1.0, 1.1) and (1.0, 0.8), so this is no parallelogram and
// needs real perspective terms.
const Quad perspective{QPointF(0.1, 0.2), QPointF(0.8, 0.1), QPointF(0.9, 0.9), QPointF(0.2, 0.7)};

// A point through a 4 × 4 canvas transform stored column by column, z = 0.
QPointF throughMatrix(const Matrix4& m, const QPointF& p) {
    // The bottom row gives w, and dividing by it is what makes the perspective; with an affine
    // matrix w stays constant.
    const double w = m[3] * p.x() + m[7] * p.y() + m[15];
    return {(m[0] * p.x() + m[4] * p.y() + m[12]) / w, (m[1] * p.x() + m[5] * p.y() + m[13]) / w};
}

// Where the line through a and b crosses the line through c and d. Parallel lines make det zero,
// so callers must pass lines that cross.
QPointF linesMeet(const QPointF& a, const QPointF& b, const QPointF& c, const QPointF& d) {
    const double det = (b.x() - a.x()) * (d.y() - c.y()) - (b.y() - a.y()) * (d.x() - c.x());
    const double t = ((c.x() - a.x()) * (d.y() - c.y()) - (c.y() - a.y()) * (d.x() - c.x())) / det;
    return a + (b - a) * t;
}

}  // namespace

TEST(Homography, UnitSquareToQuadPutsEachCornerOnItsPoint) {
    EXPECT_EQ(*unitSquareToQuad(unitSquare), (Homography{1, 0, 0, 0, 1, 0, 0, 0, 1}));

    const Quad parallelogram{QPointF(0.1, 0.1), QPointF(0.7, 0.2), QPointF(0.9, 0.8), QPointF(0.3, 0.7)};
    const Homography affine = *unitSquareToQuad(parallelogram);
    // Opposite corners both sum to (1.0, 0.9), so no perspective is needed and these two terms
    // must be exactly zero.
    EXPECT_EQ(affine[6], 0);
    EXPECT_EQ(affine[7], 0);

    const Homography h = *unitSquareToQuad(perspective);
    EXPECT_NE(h[6], 0);
    EXPECT_NE(h[7], 0);
    EXPECT_EQ(h[8], 1);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(nearPoint(applyHomography(h, unitSquare[i]), perspective[i], 1e-12));
    // Straight lines stay straight, so the square's centre goes to where the quad's diagonals
    // cross: t = 0.36 / 0.9 = 0.4 gives (0.42, 0.48), not the corners' average (0.5, 0.475).
    const QPointF centre = linesMeet(perspective[0], perspective[2], perspective[1], perspective[3]);
    EXPECT_TRUE(nearPoint(applyHomography(h, QPointF(0.5, 0.5)), centre, 1e-12));
}

TEST(Homography, DegenerateQuadsHaveNoTransform) {
    // The second quad has a coordinate that is not a number. In the third, 1e308 minus -1e308
    // overflows a double to infinity.
    const Quad cases[] = {
        // p1, p2 and p3 on one line, no parallelogram: the solution divides by zero.
        {QPointF(0, 1), QPointF(1, 0), QPointF(2, 0), QPointF(3, 0)},
        {QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, std::nan(""))},
        {QPointF(0, 0), QPointF(1e308, 0), QPointF(-1e308, 1e308), QPointF(0, 1)},
    };
    for (const Quad& quad : cases) {
        EXPECT_EQ(unitSquareToQuad(quad), std::nullopt);
        EXPECT_EQ(quadTransform(quad, 1280, 720), std::nullopt);
        EXPECT_EQ(photoToCanvasMatrix(quad, QSizeF(4000, 3000), QSizeF(1920, 1080)), std::nullopt);
    }
    // Four points in one place make a finite but singular transform: nothing to invert.
    const Quad point{QPointF(0.5, 0.5), QPointF(0.5, 0.5), QPointF(0.5, 0.5), QPointF(0.5, 0.5)};
    // Asserted, not expected, because the next line dereferences the result.
    ASSERT_TRUE(unitSquareToQuad(point).has_value());
    EXPECT_EQ(invertHomography(*unitSquareToQuad(point)), std::nullopt);
    EXPECT_EQ(photoToCanvasMatrix(point, QSizeF(4000, 3000), QSizeF(1920, 1080)), std::nullopt);
}

TEST(Homography, InverseUndoesTheMapping) {
    // The determinants of these diagonal matrices are 1e-13 and 1e-11: one too close to zero is
    // refused like zero itself, and the cut-off lies between the two.
    EXPECT_EQ(invertHomography({1e-13, 0, 0, 0, 1, 0, 0, 0, 1}), std::nullopt);
    EXPECT_TRUE(invertHomography({1e-11, 0, 0, 0, 1, 0, 0, 0, 1}).has_value());
    const Homography h = *unitSquareToQuad(perspective);
    const Homography inverse = *invertHomography(h);
    for (const QPointF p : {QPointF(0.25, 0.75), QPointF(0.9, 0.1), QPointF(-0.5, 2)})
        EXPECT_TRUE(nearPoint(applyHomography(inverse, applyHomography(h, p)), p, 1e-12));
    // The product with the inverse maps every point to itself.
    const Homography identity = mulHomography(h, inverse);
    // Compared through a point, since a homography multiplied by any non-zero factor maps points
    // alike.
    EXPECT_TRUE(nearPoint(applyHomography(identity, QPointF(3, -2)), QPointF(3, -2), 1e-12));
    const Homography scale{2, 0, 0, 0, 3, 0, 0, 0, 1};
    // The right-hand factor acts first: h takes (1, 1) to (0.9, 0.9), then scale makes it (1.8,
    // 2.7). In the other order h would be given (2, 3).
    EXPECT_TRUE(nearPoint(applyHomography(mulHomography(scale, h), QPointF(1, 1)),
                          QPointF(2 * perspective[2].x(), 3 * perspective[2].y()), 1e-12));
}

TEST(Homography, CanvasMatricesPlacePointsWhereTheHomographyDoes) {
    const Homography h = *unitSquareToQuad(perspective);
    const Matrix4 m = homographyToMatrix4(h);
    // z passes through unchanged, so only x, y and w carry the homography.
    EXPECT_EQ(m[10], 1);
    EXPECT_EQ(m[2], 0);
    for (const QPointF p : {QPointF(0.3, 0.6), QPointF(1, 0)})
        EXPECT_TRUE(nearPoint(throughMatrix(m, p), applyHomography(h, p), 1e-12));

    // The design surface onto a quad in pixels.
    const Quad pixels{QPointF(100, 50), QPointF(1800, 120), QPointF(1700, 1000), QPointF(200, 900)};
    const Matrix4 surface = *quadTransform(pixels, 1280, 720);
    // The surface's far corner lands on the quad's third point. Coordinates in the thousands lose
    // more to rounding, hence 1e-9 here instead of 1e-12.
    EXPECT_TRUE(nearPoint(throughMatrix(surface, QPointF(1280, 720)), pixels[2], 1e-9));
    EXPECT_TRUE(nearPoint(throughMatrix(surface, QPointF(0, 720)), pixels[3], 1e-9));
    // A surface without width cannot be scaled to the unit square.
    EXPECT_EQ(quadTransform(pixels, 0, 720), std::nullopt);

    // The photo's quad fills the canvas: its corners, in photo pixels, land on the canvas corners.
    const QSizeF photo(4000, 3000);
    const QSizeF canvas(1920, 1080);
    const Matrix4 toCanvas = *photoToCanvasMatrix(perspective, photo, canvas);
    // The quad is in fractions of the photo, so its first corner is at photo pixel (400, 600) and
    // its third at (3600, 2700). This direction runs from quad to rectangle and so needs the
    // inverse.
    EXPECT_TRUE(nearPoint(throughMatrix(toCanvas, QPointF(0.1 * 4000, 0.2 * 3000)), QPointF(0, 0), 1e-9));
    EXPECT_TRUE(nearPoint(throughMatrix(toCanvas, QPointF(0.9 * 4000, 0.9 * 3000)), QPointF(1920, 1080), 1e-9));
}
