#pragma once

#include "MeshCell.h"
#include "SharedRecord.h"
#include "Homography.h"

#include <QPointF>

#include <cstddef>
#include <functional>
#include <vector>

namespace brivon {

// A grid of cols × rows cells over a quad or ellipse layer's unit square; each of its
// (cols + 1) × (rows + 1) points carries an offset in output-normalised units, row by row from
// the top. The four corner points stay on the layer's vertices. Equal by value.
struct MeshWarp : SharedRecord<MeshWarp> {
    // The size of a mesh the editor adds.
    static constexpr int defaultCells = 3;

    int cols = defaultCells;
    int rows = defaultCells;
    std::vector<QPointF> offsets;

    // Sizes below one cell become one cell, and an offset list whose length does not fit the grid
    // is replaced by zeros, so every mesh has a grid to walk.
    static Ptr make(MeshWarp record);
    static Ptr flat(int cols, int rows) { return make({.cols = cols, .rows = rows}); }

    // The sizes a document or a resize may give.
    static constexpr int minCells = 1;
    static constexpr int maxCells = 12;

    int index(int col, int row) const { return col + row * (cols + 1); }
    std::size_t pointCount() const { return static_cast<std::size_t>(cols + 1) * static_cast<std::size_t>(rows + 1); }
    bool isFlat() const;
    Ptr reset() const { return flat(cols, rows); }

    // One grid point's offset replaced; a corner point, an index outside the grid or an offset
    // that is not finite leaves this very mesh.
    Ptr withOffset(int index, const QPointF& offset) const;
    // Sizes clamped to 1..12, offsets resampled bilinearly, corner offsets zero; this very mesh
    // when the size stays.
    Ptr resized(int newCols, int newRows) const;

    // The grid, given the layer's four vertices (top-left, top-right, bottom-right,
    // bottom-left). Each answers nothing when those do not make a drawable quad, and the cells
    // and lines leave out what would have non-finite points.

    // The control points, in index order: the homography image of each grid position plus its offset.
    std::vector<QPointF> points(const std::vector<QPointF>& corners) const;
    // Catmull-Rom interpolation of the offsets at (u, v), u in columns and v in rows; the stored
    // offset exactly at a grid point. The plain spline: where it overshoots, what is drawn is
    // held back (meshPointAt).
    QPointF offsetAt(double u, double v) const;
    // Sub-cells per cell side: 12 ÷ the larger size, within 1..4.
    int subdivisions() const;
    // The cells the renderer draws, row by row, their corners placed by meshPointAt.
    std::vector<MeshCell> subCells(const std::vector<QPointF>& corners) const;
    // The warped grid as drawn (meshPointAt): one polyline per grid row, then one per grid column,
    // 8 chords a cell edge.
    std::vector<std::vector<QPointF>> gridLines(const std::vector<QPointF>& corners) const;

    bool operator==(const MeshWarp& other) const;
    std::size_t hash() const;
};

using MeshWarpPtr = MeshWarp::Ptr;

// The mesh arithmetic on a bare grid of (cols + 1) × (rows + 1) offsets, row by row, for readers
// that keep their own mesh records. `offsets` must hold that many points.

// Catmull-Rom interpolation of the offsets at (u, v), u in columns and v in rows, both clamped to
// the grid (a non-finite one counts as 0).
QPointF meshOffsetAt(const std::vector<QPointF>& offsets, int cols, int rows, double u, double v);

// Where grid position (u, v) is drawn: its image under `h` plus the interpolated offset. The
// splines are those of meshOffsetAt, but held back where the drawn point would pass a neighbouring
// grid point or turn back between two (per coordinate, along rows and then columns), so that a grid
// the user has not folded is not folded when drawn, and no point overshoots the outer grid line.
QPointF meshPointAt(const Homography& h, const std::vector<QPointF>& offsets, int cols, int rows, double u, double v);

// The drawing cells of the grid warped by `h` (the unit square onto the layer's quad): every cell
// split into 12 ÷ max(cols, rows) (within 1..4) per side, row by row; cells with a non-finite
// point are left out.
std::vector<MeshCell> meshCells(const Homography& h, const std::vector<QPointF>& offsets, int cols, int rows);

}  // namespace brivon

template <>
struct std::hash<brivon::MeshWarp> {
    std::size_t operator()(const brivon::MeshWarp& mesh) const noexcept { return mesh.hash(); }
};
