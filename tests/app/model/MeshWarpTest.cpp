#include "ModelTestSupport.h"

#include "model/MeshWarp.h"
#include "model/Homography.h"

#include <cmath>

using namespace brivon;
using brivon::testing::nearPoint;
using brivon::testing::nearPoints;

namespace {

// A quad in perspective, so that grid positions are not plain bilinear blends of the corners.
const std::vector<QPointF> corners{QPointF(0.1, 0.2), QPointF(0.8, 0.1), QPointF(0.9, 0.9), QPointF(0.2, 0.7)};

QPointF image(const QPointF& unit) {
    return applyHomography(*unitSquareToQuad(*quadOf(corners)), unit);
}

MeshWarpPtr meshWith(int cols, int rows, std::initializer_list<std::pair<int, QPointF>> offsets) {
    MeshWarpPtr mesh = MeshWarp::flat(cols, rows);
    for (const auto& [index, offset] : offsets) mesh = mesh->withOffset(index, offset);
    return mesh;
}

}  // namespace

TEST(MeshWarp, FlatMeshSitsExactlyOnTheHomography) {
    const MeshWarpPtr mesh = MeshWarp::flat(3, 2);
    const std::vector<QPointF> points = mesh->points(corners);
    ASSERT_EQ(points.size(), 12u);
    for (int r = 0; r <= 2; ++r)
        for (int c = 0; c <= 3; ++c) EXPECT_EQ(points[mesh->index(c, r)], image(QPointF(c / 3.0, r / 2.0)));

    const std::vector<MeshCell> cells = mesh->subCells(corners);
    ASSERT_EQ(cells.size(), 4u * 4 * 3 * 2);
    // Row-major: the second cell is right of the first, the 13th (12 across) starts the next row.
    EXPECT_EQ(cells[1].rect, QRectF(QPointF(1.0 / 12, 0), QPointF(2.0 / 12, 1.0 / 8)));
    EXPECT_EQ(cells[12].rect, QRectF(QPointF(0, 1.0 / 8), QPointF(1.0 / 12, 2.0 / 8)));
    for (const MeshCell& cell : cells) {
        EXPECT_EQ(cell.points[0], image(cell.rect.topLeft()));
        EXPECT_TRUE(nearPoint(cell.points[2], image(cell.rect.bottomRight()), 1e-12));
    }
    EXPECT_EQ(cells.back().points[2], corners[2]);
}

TEST(MeshWarp, OffsetsInterpolateAlongCatmullRomSplines) {
    const MeshWarpPtr mesh = meshWith(2, 1, {{1, QPointF(0.1, -0.2)}});
    EXPECT_EQ(mesh->points(corners)[1], image(QPointF(0.5, 0)) + QPointF(0.1, -0.2));
    // Stored exactly at grid points, the last column at u = cols.
    EXPECT_EQ(mesh->offsetAt(1, 0), QPointF(0.1, -0.2));
    EXPECT_EQ(mesh->offsetAt(0, 0), QPointF(0, 0));
    EXPECT_TRUE(nearPoint(mesh->offsetAt(2, 0), QPointF(0, 0)));
    // Between 0 and the bent point the spline overshoots the straight blend (0.05, -0.1).
    EXPECT_TRUE(nearPoint(mesh->offsetAt(0.5, 0), QPointF(0.05625, -0.1125)));
    // Half way down, the bottom row (all zero) pulls it halfway back.
    EXPECT_TRUE(nearPoint(mesh->offsetAt(1, 0.5), QPointF(0.05, -0.1)));

    const std::vector<MeshCell> cells = mesh->subCells(corners);
    // The corner cell of the bent point: 4 sub-cells per cell, so grid point (1, 0) is the
    // top-left of cell 4.
    EXPECT_EQ(cells[4].points[0], image(QPointF(0.5, 0)) + QPointF(0.1, -0.2));
}

TEST(MeshWarp, CornerPointsStayOnTheVertices) {
    const MeshWarpPtr mesh = MeshWarp::flat(3, 2);
    for (const int corner : {0, 3, mesh->index(0, 2), mesh->index(3, 2)}) EXPECT_EQ(mesh->withOffset(corner, {0.1, 0.1}), mesh);
    for (const int outside : {-1, 12}) EXPECT_EQ(mesh->withOffset(outside, {0.1, 0.1}), mesh);

    const MeshWarpPtr edge = mesh->withOffset(mesh->index(0, 1), QPointF(0.05, 0));
    EXPECT_EQ(edge->offsets[mesh->index(0, 1)], QPointF(0.05, 0));
    for (std::size_t i = 0; i < edge->offsets.size(); ++i)
        if (static_cast<int>(i) != mesh->index(0, 1)) {
            EXPECT_EQ(edge->offsets[i], QPointF(0, 0));
        }
    EXPECT_TRUE(mesh->isFlat());
    EXPECT_EQ(*edge->reset(), *mesh);
}

TEST(MeshWarp, ResizingResamplesBilinearlyAndClampsTheSize) {
    const MeshWarpPtr mesh = meshWith(2, 1, {{1, QPointF(0.1, 0)}, {4, QPointF(0, 0.2)}});
    EXPECT_EQ(mesh->resized(2, 1), mesh);
    EXPECT_EQ(*mesh->resized(0, 1), *mesh->resized(1, 1));
    const MeshWarpPtr tall = mesh->resized(0, 20);
    EXPECT_EQ(tall->cols, 1);
    EXPECT_EQ(tall->rows, 12);

    const MeshWarpPtr wider = mesh->resized(4, 2);
    ASSERT_EQ(wider->offsets.size(), 15u);
    // Top row: a quarter and three quarters of the way to the bent point.
    EXPECT_TRUE(nearPoint(wider->offsets[wider->index(1, 0)], QPointF(0.05, 0)));
    EXPECT_TRUE(nearPoint(wider->offsets[wider->index(2, 0)], QPointF(0.1, 0)));
    EXPECT_TRUE(nearPoint(wider->offsets[wider->index(2, 1)], QPointF(0.05, 0.1)));
    // Corners are zero whatever the old grid held there.
    const MeshWarp bentCorners{.cols = 1, .rows = 1, .offsets = {{0.1, 0.1}, {0.1, 0.1}, {0.1, 0.1}, {0.1, 0.1}}};
    const MeshWarpPtr resized = MeshWarp::make(bentCorners)->resized(2, 2);
    for (const int corner : {0, 2, 6, 8}) EXPECT_EQ(resized->offsets[corner], QPointF(0, 0));
    EXPECT_TRUE(nearPoint(resized->offsets[4], QPointF(0.1, 0.1)));
}

TEST(MeshWarp, SubdivisionsKeepTheCellCountBounded) {
    const struct {
        int cols, rows, subdivisions;
        std::size_t cells;
    } cases[] = {{1, 1, 4, 16}, {2, 2, 4, 64}, {3, 3, 4, 144}, {4, 4, 3, 144}, {5, 5, 2, 100}, {6, 6, 2, 144},
                 {2, 5, 2, 40}, {7, 7, 1, 49}, {12, 12, 1, 144}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cols << " x " << c.rows);
        const MeshWarpPtr mesh = MeshWarp::flat(c.cols, c.rows);
        EXPECT_EQ(mesh->subdivisions(), c.subdivisions);
        EXPECT_EQ(mesh->subCells(corners).size(), c.cells);
    }
}

TEST(MeshWarp, GridLinesDrawEachCellEdgeInEightChords) {
    const MeshWarpPtr mesh = meshWith(2, 1, {{1, QPointF(0.1, -0.2)}});
    const std::vector<std::vector<QPointF>> lines = mesh->gridLines(corners);
    ASSERT_EQ(lines.size(), 2u + 3u);
    EXPECT_EQ(lines[0].size(), 17u);
    EXPECT_EQ(lines[2].size(), 9u);
    EXPECT_EQ(lines[0][8], image(QPointF(0.5, 0)) + QPointF(0.1, -0.2));
    EXPECT_EQ(lines[1].front(), corners[3]);
    EXPECT_EQ(lines[3].front(), image(QPointF(0.5, 0)) + QPointF(0.1, -0.2));
}

TEST(MeshWarp, CornersThatMakeNoQuadGiveNothingToDraw) {
    const MeshWarpPtr mesh = MeshWarp::flat(3, 3);
    const std::vector<QPointF> collinear{QPointF(0, 1), QPointF(1, 0), QPointF(2, 0), QPointF(3, 0)};
    const std::vector<QPointF> overflowing{QPointF(0, 0), QPointF(1e308, 0), QPointF(-1e308, 1e308), QPointF(0, 1)};
    for (const auto& bad : {collinear, overflowing, std::vector<QPointF>(corners.begin(), corners.begin() + 3)}) {
        EXPECT_TRUE(mesh->points(bad).empty());
        EXPECT_TRUE(mesh->subCells(bad).empty());
        EXPECT_TRUE(mesh->gridLines(bad).empty());
    }
    // A self-crossing quad maps part of the square through infinity: those cells are left out.
    const std::vector<QPointF> bowTie{QPointF(0, 0), QPointF(1, 0), QPointF(0, 1), QPointF(1, 1)};
    const std::vector<MeshCell> cells = MeshWarp::flat(1, 1)->subCells(bowTie);
    EXPECT_EQ(cells.size(), 16u - 8u);
    for (const MeshCell& cell : cells)
        for (const QPointF& p : cell.points) EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));
}
