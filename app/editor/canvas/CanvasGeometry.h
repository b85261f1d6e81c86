#pragma once

#include "model/Shape.h"

#include <QMatrix4x4>
#include <QPointF>
#include <QSizeF>

#include <vector>

namespace brivon {

// The largest size of the aspect ratio (width / height) inside `size`. A comparison with a
// value that is not a number takes the full-width branch.
QSizeF fitToAspect(const QSizeF& size, double aspect);

// Each coordinate clamped to -0.5 .. 1.5: where new drawn points may lie.
QPointF clampNormalized(const QPointF& point);

// The midpoint of every edge on its straight chord, edge i from vertex i to vertex i + 1.
std::vector<QPointF> edgeMidpoints(const Shape& shape);

// Where the edited output lies in the canvas view: the canvas rectangle (fitted to the output's
// aspect ratio, centred) under the view matrix. Converts view-local pixels to normalised output
// coordinates and gives the pick box of ±24 screen pixels, from the zoom at the time of use.
class CanvasGeometry {
public:
    static constexpr double pickPixels = 24;

    CanvasGeometry() = default;
    CanvasGeometry(const QSizeF& available, double aspect, const QMatrix4x4& view);

    const QSizeF& canvasSize() const { return canvasSize_; }
    const QPointF& canvasOrigin() const { return canvasOrigin_; }
    const QMatrix4x4& view() const { return view_; }
    double zoom() const;

    // Nothing is clamped: points outside the output give coordinates below 0 or above 1. A
    // matrix without inverse gives a point that is not a number, which picks nothing.
    QPointF toNormalized(const QPointF& local) const;
    QPointF toLocal(const QPointF& normalized) const;

    // The pick box's half sizes in normalised units, x and y.
    QSizeF pickRadius() const;
    // Inside the ±24 px box (a square, not a circle); false for coordinates that are not numbers.
    bool near(const QPointF& a, const QPointF& b) const;

private:
    QSizeF canvasSize_;
    QPointF canvasOrigin_;
    QMatrix4x4 view_;
};

}  // namespace brivon
