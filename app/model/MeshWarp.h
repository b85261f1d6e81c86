#pragma once

#include "SharedRecord.h"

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

    int index(int col, int row) const { return col + row * (cols + 1); }
    std::size_t pointCount() const { return static_cast<std::size_t>(cols + 1) * static_cast<std::size_t>(rows + 1); }
    bool isFlat() const;

    bool operator==(const MeshWarp& other) const;
    std::size_t hash() const;
};

using MeshWarpPtr = MeshWarp::Ptr;

}  // namespace brivon

template <>
struct std::hash<brivon::MeshWarp> {
    std::size_t operator()(const brivon::MeshWarp& mesh) const noexcept { return mesh.hash(); }
};
