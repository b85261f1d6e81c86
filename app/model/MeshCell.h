#pragma once

#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <array>
#include <optional>

namespace brivon {

// One drawing cell of a warped mesh: the part `rect` of the unit square (the layer's content) goes
// onto `points` on the output, top-left, top-right, bottom-right, bottom-left.
struct MeshCell {
    QRectF rect;
    std::array<QPointF, 4> points;

    // Three corners of `rect` and where they go, drawn with an affine map.
    struct Triangle {
        std::array<QPointF, 3> source;
        std::array<QPointF, 3> points;

        // The affine map from the source corners scaled by `from` onto the points scaled by `to`;
        // none when it is not finite.
        std::optional<QTransform> map(const QSizeF& from, const QSizeF& to) const;
        // The source corners scaled by `from`, each moved `by` further from their centre, so that
        // neighbouring pieces overlap.
        QPolygonF grownSource(const QSizeF& from, double by) const;
    };

    // Whether the homography taking `rect` onto `points` may draw the cell: it keeps away from the
    // line at infinity over the rect grown on each side by `growU` of its width and `growV` of its
    // height, and shrinks no part of it more than 4 times as much as another. A concave or folded
    // cell never may: its homography crosses the line at infinity inside the rect.
    bool isProjective(double growU = 0, double growV = 0) const;

    // The parts of the rect's width and of its height by which it must grow on each side for the
    // cell's edges to move at least `by` pixels outward on an output of `size`, through its
    // homography, a tenth at most; none when that cannot tell (a concave or folded cell).
    std::optional<QPointF> growthFor(double by, const QSizeF& size) const;

    // Corners k, k + 1, k + 2 and k + 2, k + 3, k (mod 4): the cell split along the diagonal that
    // turns both halves the same way (through the inner corner of a concave cell), so that they
    // cover the cell and nothing else. Each half lists its two cell edges first, then the diagonal.
    std::array<Triangle, 2> triangles() const;
};

}  // namespace brivon
