#pragma once

#include "model/Json.h"
#include "model/MeshCell.h"

#include <QPointF>

#include <optional>
#include <vector>

namespace brivon {

// A warp grid of cols × rows cells over a quad layer; each of its (cols + 1) × (rows + 1) points,
// row by row from the top-left, carries an offset in normalised output units.
struct NativeMesh {
    static constexpr int minCells = 1;
    static constexpr int maxCells = 12;

    int cols = 3;
    int rows = 3;
    std::vector<QPointF> offsets;

    // None unless the value is an object. Sizes are clamped to 1..12; offsets are taken only when
    // the list holds exactly one number list per grid point, else they all stay zero.
    static std::optional<NativeMesh> parse(const Json& value);

    // Sizes within 1..12 and one offset per grid point, as parse makes them; the operations below
    // answer a zero offset and no cells for a record built otherwise.
    bool isWellFormed() const;

    // The offset at (u, v) in grid cells, by Catmull-Rom interpolation of the grid.
    QPointF offsetAt(double u, double v) const;
    // The drawing cells for the layer's four corners (top-left, top-right, bottom-right,
    // bottom-left), row by row: none when the corners make no usable quad, and no cell with a
    // point that is not finite.
    std::vector<MeshCell> subCells(const std::vector<QPointF>& corners) const;
};

}  // namespace brivon
