#pragma once

#include <QPointF>
#include <QRectF>

#include <array>

namespace brivon {

// One drawing cell of a warped mesh: the part `rect` of the unit square (the layer's content) goes
// onto `points` on the output, top-left, top-right, bottom-right, bottom-left.
struct MeshCell {
    QRectF rect;
    std::array<QPointF, 4> points;
};

}  // namespace brivon
