/*
 * Checks that a bent mesh is drawn without folding over itself or leaving its layer. The helpers
 * compute the 13 × 13 points of a 3 × 3 mesh at four steps a cell, and the first test ties these
 * points to the cells that are really drawn before judging them. The second test makes sure the
 * bounding leaves well-behaved splines alone. The third looks at single cells: when one homography
 * can draw them, and how the two triangles that replace it cover the cell.
 */
#include "MeshEdgeCases.h"
#include "ModelTestSupport.h"

#include "model/Homography.h"
#include "model/MeshCell.h"
#include "model/MeshWarp.h"

#include <algorithm>
#include <cmath>

using namespace brivon;
using brivon::testing::meshDrag;
using brivon::testing::MeshEdgeCase;
using brivon::testing::nearPoint;

namespace {

// Corners run top-left, top-right, bottom-right, bottom-left. That order makes turn positive for
// points inside the quad, and the edge test below depends on it.
const std::vector<QPointF> plain{{0.2, 0.15}, {0.8, 0.15}, {0.8, 0.85}, {0.2, 0.85}};
const std::vector<QPointF> warped{{0.15, 0.2}, {0.8, 0.1}, {0.85, 0.9}, {0.2, 0.8}};

// Cross product of ab and ac, twice the signed area of the triangle. With y pointing down, (0, 0),
// (1, 0), (1, 1) gives 1; swapping two points flips the sign, and points on one line give 0.
double turn(const QPointF& a, const QPointF& b, const QPointF& c) {
    return (b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x());
}

// Shoelace formula, with the last point joined to the first. The absolute value makes the
// direction irrelevant, but parts of a self-crossing outline cancel: the folded cell below comes
// to 0.
double area(const std::vector<QPointF>& polygon) {
    double twice = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const QPointF& a = polygon[i];
        const QPointF& b = polygon[(i + 1) % polygon.size()];
        twice += a.x() * b.y() - b.x() * a.y();
    }
    return std::abs(twice) / 2;
}

// Takes its bounds in either order; the slack absorbs rounding where neighbouring points coincide
// on an axis.
bool between(double value, double a, double b) {
    return value >= std::min(a, b) - 1e-12 && value <= std::max(a, b) + 1e-12;
}

// The drawn sub-grid of a 3 × 3 mesh, 4 points a cell, [row][column].
std::vector<std::vector<QPointF>> subGrid(const MeshEdgeCase& c) {
    // Both optionals are dereferenced unchecked, so the case's corners must form a proper quad.
    const Homography h = *unitSquareToQuad(*quadOf(c.corners));
    // Three cells of four steps give 12 intervals and so 13 points each way. Dividing an index by
    // 4 turns it into grid units: index 6 is 1.5, the middle of the second cell.
    std::vector<std::vector<QPointF>> grid(13);
    for (int i = 0; i <= 12; ++i)
        for (int j = 0; j <= 12; ++j) grid[i].push_back(meshPointAt(h, c.mesh->offsets, 3, 3, j / 4.0, i / 4.0));
    return grid;
}

}  // namespace

TEST(MeshBound, DragsTowardsAnEdgeNeitherFoldTheGridNorCrossTheEdge) {
    // Cells along the row, cells down the column: the user's grid stays unfolded in each.
    const QPointF drags[] = {{0, 0.3}, {0.1, 0.5}, {0.15, 0.75}, {0, 0.95}, {0.3, 0.3}, {0.5, 0.5}, {-0.4, 0.2}};
    std::vector<MeshEdgeCase> cases;
    // Each drag is tried on a rectangle, on a quad in perspective and with a different grid point,
    // since the bounding has to hold for all three.
    for (const QPointF& d : drags) {
        const std::string name = std::to_string(d.x()) + " across, " + std::to_string(d.y()) + " down";
        cases.push_back(meshDrag(name, plain, 2, 2, d.x(), d.y()));
        cases.push_back(meshDrag(name + ", corners warped", warped, 2, 2, d.x(), d.y()));
        cases.push_back(meshDrag(name + " from the left", plain, 1, 2, d.x(), d.y()));
    }
    for (const MeshEdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::vector<QPointF>> grid = subGrid(c);
        const std::vector<MeshCell> cells = c.mesh->subCells(c.corners);
        ASSERT_EQ(cells.size(), 144u);
        for (int i = 0; i < 12; ++i) {
            for (int j = 0; j < 12; ++j) {
                const MeshCell& cell = cells[static_cast<std::size_t>(i * 12 + j)];
                // Compared exactly, not within a tolerance: the points from the helper must be the
                // ones the cells are drawn with, or the checks on the grid would say nothing about
                // the picture.
                EXPECT_EQ(cell.points[0], grid[i][j]);
                // Not folded: both halves of every sub-cell turn the way the layer does (a sub-cell
                // beside the dragged point may be a little concave, never folded).
                for (const MeshCell::Triangle& half : cell.triangles())
                    EXPECT_GT(turn(half.points[0], half.points[1], half.points[2]), 0) << "sub-cell " << i << ", " << j;
            }
        }
        // A separate loop because points outnumber cells: it has to reach index 12, the right and
        // bottom edges.
        for (int i = 0; i <= 12; ++i) {
            for (int j = 0; j <= 12; ++j) {
                // Inside the layer's quad, which the outer grid line follows here.
                for (int k = 0; k < 4; ++k)
                    EXPECT_GE(turn(c.corners[k], c.corners[(k + 1) % 4], grid[i][j]), -1e-12) << i << ", " << j;
                // Along grid rows and columns, each point lies between its neighbours.
                if (i % 4 == 0 && j % 4 != 0) {
                    // An index that is no multiple of 4 is neither 0 nor 12, so both neighbours
                    // exist. Grid points themselves are left out, as a dragged one may well lie
                    // beyond its neighbours.
                    EXPECT_TRUE(between(grid[i][j].x(), grid[i][j - 1].x(), grid[i][j + 1].x())) << i << ", " << j;
                    EXPECT_TRUE(between(grid[i][j].y(), grid[i][j - 1].y(), grid[i][j + 1].y())) << i << ", " << j;
                }
                if (j % 4 == 0 && i % 4 != 0) {
                    EXPECT_TRUE(between(grid[i][j].x(), grid[i - 1][j].x(), grid[i + 1][j].x())) << i << ", " << j;
                    EXPECT_TRUE(between(grid[i][j].y(), grid[i - 1][j].y(), grid[i + 1][j].y())) << i << ", " << j;
                }
            }
        }
    }
}

TEST(MeshBound, SplinesThatDoNotOvershootAreDrawnAsTheyAre) {
    // A whole inner row or column moved a little: every spline stays between its grid points.
    const auto moved = [](const std::vector<QPointF>& corners, bool row, QPointF offset) {
        MeshWarpPtr mesh = MeshWarp::flat(3, 3);
        // withOffset returns a new mesh, so each step builds on the last. The loop includes both
        // ends of the row or column; they lie on the layer's edge but are not corners, whose
        // offsets stay fixed.
        for (int k = 0; k <= 3; ++k) mesh = mesh->withOffset(row ? mesh->index(k, 1) : mesh->index(2, k), offset);
        return MeshEdgeCase{"", corners, mesh};
    };
    const MeshEdgeCase cases[] = {moved(plain, true, {0, 0.05}), moved(plain, false, {-0.04, 0}),
                                  moved(warped, true, {0, 0.05}), moved(warped, false, {-0.04, 0}),
                                  {"", warped, MeshWarp::flat(3, 3)}};
    for (const MeshEdgeCase& c : cases) {
        const Homography h = *unitSquareToQuad(*quadOf(c.corners));
        const std::vector<std::vector<QPointF>> grid = subGrid(c);
        for (int i = 0; i <= 12; ++i)
            for (int j = 0; j <= 12; ++j) {
                // The same position in two units: the homography takes the unit square, hence
                // twelfths, while the offsets take grid units, hence quarters. Index 6 is 0.5 in
                // one and 1.5 in the other.
                const QPointF catmullRom = applyHomography(h, QPointF(j / 12.0, i / 12.0)) +
                                           meshOffsetAt(c.mesh->offsets, 3, 3, j / 4.0, i / 4.0);
                EXPECT_TRUE(nearPoint(grid[i][j], catmullRom, 1e-12)) << i << ", " << j;
            }
    }
    // Where it does overshoot, the drawn point departs from it.
    const MeshEdgeCase overshooting = meshDrag("", plain, 2, 2, 0, 0.75);
    // Row 11, column 8 is grid position (2, 2.75), three quarters of the way from the dragged
    // point to the bottom edge.
    const QPointF drawn = subGrid(overshooting)[11][8];
    const QPointF catmullRom = applyHomography(*unitSquareToQuad(*quadOf(plain)), QPointF(8 / 12.0, 11 / 12.0)) +
                               meshOffsetAt(overshooting.mesh->offsets, 3, 3, 2, 2.75);
    EXPECT_FALSE(nearPoint(drawn, catmullRom, 1e-6));
}

TEST(MeshBound, ConcaveAndFoldedCellsAreDrawnAsTwoFlatHalves) {
    const QRectF rect(QPointF(0.25, 0.5), QPointF(0.5, 0.75));
    const std::array<QPointF, 4> square{QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)};
    // The flag projective says whether one homography may draw the cell. The strong perspective
    // row is convex and still refused: its far side is a tenth as long as its near one. The flag
    // coversItself is false only for the folded cell, whose outline has no net area to compare the
    // halves with.
    struct Case {
        const char* name;
        std::array<QPointF, 4> points;
        bool projective;
        bool coversItself;
    } cases[] = {
        {"convex", square, true, true},
        {"strong perspective", {QPointF(0, 0), QPointF(1, 0), QPointF(0.55, 0.1), QPointF(0.45, 0.1)}, false, true},
        {"inner corner 0", {QPointF(0.7, 0.7), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)}, false, true},
        {"inner corner 1", {QPointF(0, 0), QPointF(0.3, 0.7), QPointF(1, 1), QPointF(0, 1)}, false, true},
        {"inner corner 2", {QPointF(0, 0), QPointF(1, 0), QPointF(0.3, 0.3), QPointF(0, 1)}, false, true},
        {"inner corner 3", {QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0.7, 0.3)}, false, true},
        {"folded across itself", {QPointF(0, 0), QPointF(1, 0), QPointF(0, 1), QPointF(1, 1)}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshCell cell{rect, c.points};
        EXPECT_EQ(cell.isProjective(), c.projective);
        if (c.projective) continue;
        const std::array<MeshCell::Triangle, 2> halves = cell.triangles();
        double covered = 0;
        for (const MeshCell::Triangle& half : halves) {
            // Each half maps its corners of the rect onto the matching points, flat.
            const std::optional<QTransform> map = half.map(QSizeF(1, 1), QSizeF(1, 1));
            ASSERT_TRUE(map);
            for (std::size_t i = 0; i < 3; ++i) {
                // Finds which corner of the cell this is, since the cell may be split along either
                // diagonal. The points of a cell are distinct, so the index also names the
                // matching corner of the rect.
                const auto k = static_cast<std::size_t>(std::find(c.points.begin(), c.points.end(), half.points[i]) -
                                                        c.points.begin());
                // An index of 4 would mean the half uses a point the cell does not have, and would
                // read past the corners array.
                ASSERT_LT(k, 4u);
                const QPointF corners[] = {rect.topLeft(), rect.topRight(), rect.bottomRight(), rect.bottomLeft()};
                EXPECT_EQ(half.source[i], corners[k]);
                EXPECT_TRUE(nearPoint(map->map(half.source[i]), half.points[i], 1e-12));
            }
            covered += area({half.points.begin(), half.points.end()});
        }
        // A concave cell is covered exactly, both halves turned the same way.
        if (c.coversItself) {
            // Equal areas rule out both a gap and an overlap. Had a concave cell been split along
            // the wrong diagonal, the halves would overlap and add up to more than the cell.
            EXPECT_NEAR(covered, area({c.points.begin(), c.points.end()}), 1e-12);
            // The product is positive when both halves turn the same way, whichever way that is.
            EXPECT_GT(turn(halves[0].points[0], halves[0].points[1], halves[0].points[2]) *
                          turn(halves[1].points[0], halves[1].points[1], halves[1].points[2]),
                      0);
        }
    }
    // Growing a cell past its line at infinity makes it unfit for its homography too.
    const MeshCell tapered{rect, {QPointF(0, 0), QPointF(1, 0), QPointF(0.7, 0.5), QPointF(0.3, 0.5)}};
    // The width shrinks from 1 at the top to 0.4 at the bottom, so the perspective divisor grows
    // from 1 to 2.5 and would reach zero two thirds of a cell above the top. A margin of 0.05
    // stays clear of that line, one of 2 crosses it.
    EXPECT_TRUE(tapered.isProjective(0.05, 0.05));
    EXPECT_FALSE(tapered.isProjective(0.05, 2));
}
