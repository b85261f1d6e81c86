/*
 * Maps points between view-local pixels and normalised output coordinates, in which the canvas
 * spans 0 to 1 on both axes. The constructor fits and centres the canvas once; after that
 * toLocal() applies size, origin and view matrix in that order, and toNormalized() undoes them in
 * reverse. The pick test works in normalised units, so both of its points must already be
 * converted.
 */
#include "CanvasGeometry.h"

#include "show/CanvasTransform.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brivon {

QSizeF fitToAspect(const QSizeF& size, double aspect) {
    // For 1000 x 500 and aspect 1 the full width would need a height of 1000, so the height limits
    // and the result is 500 x 500; with aspect 4 it is 1000 x 250.
    const double height = size.width() / aspect;
    if (size.height() < height) return {aspect * size.height(), size.height()};
    return {size.width(), height};
}

QPointF clampNormalized(const QPointF& point) {
    return {std::clamp(point.x(), -0.5, 1.5), std::clamp(point.y(), -0.5, 1.5)};
}

std::vector<QPointF> edgeMidpoints(const Shape& shape) {
    std::vector<QPointF> midpoints;
    const std::size_t n = shape.vertices.size();
    midpoints.reserve(n);
    // The modulo closes the outline: the last edge runs from the last vertex back to vertex 0.
    for (std::size_t i = 0; i < n; ++i) midpoints.push_back((shape.vertices[i].p + shape.vertices[(i + 1) % n].p) / 2);
    return midpoints;
}

// The origin is computed from canvasSize_, which must therefore stay declared before
// canvasOrigin_.
CanvasGeometry::CanvasGeometry(const QSizeF& available, double aspect, const QMatrix4x4& view)
    : canvasSize_(fitToAspect(available, aspect)),
      canvasOrigin_((available.width() - canvasSize_.width()) / 2, (available.height() - canvasSize_.height()) / 2),
      view_(view) {}

double CanvasGeometry::zoom() const {
    return canvasZoomOf(view_);
}

QPointF CanvasGeometry::toNormalized(const QPointF& local) const {
    bool invertible = false;
    const QMatrix4x4 inverse = view_.inverted(&invertible);
    if (!invertible) {
        constexpr double nan = std::numeric_limits<double>::quiet_NaN();
        return {nan, nan};
    }
    const QPointF canvas = inverse.map(local) - canvasOrigin_;
    return {canvas.x() / canvasSize_.width(), canvas.y() / canvasSize_.height()};
}

QPointF CanvasGeometry::toLocal(const QPointF& normalized) const {
    return view_.map(QPointF(normalized.x() * canvasSize_.width(), normalized.y() * canvasSize_.height()) + canvasOrigin_);
}

QSizeF CanvasGeometry::pickRadius() const {
    const double z = zoom();
    // Dividing by the zoom keeps the box constant on screen: at zoom 2 on a canvas 600 wide, the
    // half width is 24 / 2 / 600 = 0.02.
    return {pickPixels / z / canvasSize_.width(), pickPixels / z / canvasSize_.height()};
}

bool CanvasGeometry::near(const QPointF& a, const QPointF& b) const {
    const QSizeF r = pickRadius();
    // A NaN difference fails both comparisons.
    return std::abs(a.x() - b.x()) <= r.width() && std::abs(a.y() - b.y()) <= r.height();
}

}  // namespace brivon
