/*
 * Decides how one cell of a warped mesh can be drawn and supplies the geometry for it.
 * isProjective tells whether a single homography will do, and growthFor how far to enlarge the
 * rect for that case. triangles() splits the cell into two halves instead, each with its own
 * affine map and a grown source outline.
 */
#include "MeshCell.h"

#include "Homography.h"

#include <algorithm>
#include <cmath>

namespace brivon {

namespace {

// Twice the signed area of triangle abc: the sign tells which way it turns, and zero means the
// corners lie in line.
double turn(const QPointF& a, const QPointF& b, const QPointF& c) {
    return (b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x());
}

QPointF rectCorner(const QRectF& rect, int k) {
    switch (k % 4) {
        case 0: return rect.topLeft();
        case 1: return rect.topRight();
        case 2: return rect.bottomRight();
        default: return rect.bottomLeft();
    }
}

QPolygonF scaledBy(const std::array<QPointF, 3>& points, const QSizeF& size) {
    QPolygonF result;
    for (const QPointF& p : points) result << QPointF(p.x() * size.width(), p.y() * size.height());
    return result;
}

// Takes (0, 0), (1, 0) and (0, 1) onto the triangle's corners.
QTransform basisOf(const QPolygonF& t) {
    return QTransform(t[1].x() - t[0].x(), t[1].y() - t[0].y(), t[2].x() - t[0].x(), t[2].y() - t[0].y(), t[0].x(),
                      t[0].y());
}

}  // namespace

std::optional<QTransform> MeshCell::Triangle::map(const QSizeF& from, const QSizeF& to) const {
    bool invertible = false;
    // Goes back from the source triangle to the unit basis, then out to the target. Source corners
    // in line have no inverse, hence the early exit.
    const QTransform back = basisOf(scaledBy(source, from)).inverted(&invertible);
    if (!invertible) return std::nullopt;
    // QTransform products apply the left factor first, so the order matters.
    const QTransform result = back * basisOf(scaledBy(points, to));
    for (const double v : {result.m11(), result.m12(), result.m21(), result.m22(), result.dx(), result.dy()})
        if (!std::isfinite(v)) return std::nullopt;
    return result;
}

QPolygonF MeshCell::Triangle::grownSource(const QSizeF& from, double by) const {
    const QPolygonF t = scaledBy(source, from);
    const QPointF centre = (t[0] + t[1] + t[2]) / 3;
    QPolygonF grown;
    for (const QPointF& p : t) {
        const QPointF away = p - centre;
        const double length = std::hypot(away.x(), away.y());
        // Each corner moves `by` along its ray from the centre; the edges move less, by half of
        // that in an equilateral triangle. A corner on the centre stays, as there is no direction
        // to divide out.
        grown << (length > 0 ? p + away * (by / length) : p);
    }
    return grown;
}

bool MeshCell::isProjective(double growU, double growV) const {
    const std::optional<Homography> h = unitSquareToQuad(points);
    if (!h) return false;
    // The denominator w is linear over the square: its sign at the corners settles it everywhere.
    const auto w = [&h](double u, double v) { return (*h)[6] * u + (*h)[7] * v + (*h)[8]; };
    const std::array<double, 4> corners{w(0, 0), w(1, 0), w(1, 1), w(0, 1)};
    const auto [low, high] = std::minmax_element(corners.begin(), corners.end());
    // Corner values of w from 1 to 4 pass, 1 to 5 do not. The negated comparisons also refuse a
    // NaN low or high.
    if (!(*low > 0) || !(*high <= 4 * *low)) return false;
    const double u0 = -growU, u1 = 1 + growU, v0 = -growV, v1 = 1 + growV;
    // The grown rect need only stay on the positive side of w; the limit of 4 is not applied to
    // it.
    return w(u0, v0) > 0 && w(u1, v0) > 0 && w(u1, v1) > 0 && w(u0, v1) > 0;
}

std::optional<QPointF> MeshCell::growthFor(double by, const QSizeF& size) const {
    const std::optional<Homography> h = unitSquareToQuad(points);
    if (!h) return std::nullopt;
    const auto at = [&](double u, double v) {
        const QPointF p = applyHomography(*h, QPointF(u, v));
        return QPointF(p.x() * size.width(), p.y() * size.height());
    };
    // How far a step of `step` across each end of the edges from `from` to `to` moves it outward,
    // at the least.
    constexpr double step = 1e-3;
    const auto leastMove = [&](QPointF from, QPointF to, QPointF across) {
        const QPointF edge = at(to.x(), to.y()) - at(from.x(), from.y());
        const double length = std::hypot(edge.x(), edge.y());
        double least = HUGE_VAL;
        for (const QPointF& end : {from, to}) {
            const QPointF moved = at(end.x() + across.x() * step, end.y() + across.y() * step) - at(end.x(), end.y());
            // The cross product over the edge's length is the distance moved at right angles to
            // the edge; sliding along it counts for nothing.
            least = std::min(least, std::abs(moved.x() * edge.y() - moved.y() * edge.x()) / length);
        }
        return least;
    };
    const double u = std::min(leastMove({0, 0}, {0, 1}, {-1, 0}), leastMove({1, 0}, {1, 1}, {1, 0}));
    const double v = std::min(leastMove({0, 0}, {1, 0}, {0, -1}), leastMove({0, 1}, {1, 1}, {0, 1}));
    if (!(u > 0) || !(v > 0) || !std::isfinite(u) || !std::isfinite(v)) return std::nullopt;
    // Far past its rect a homography stretches without bound: a thin cell grows by a tenth at most.
    return QPointF(std::min(by * step / u, 0.1), std::min(by * step / v, 0.1));
}

std::array<MeshCell::Triangle, 2> MeshCell::triangles() const {
    const auto half = [this](int k) {
        Triangle t;
        for (int i = 0; i < 3; ++i) {
            t.source[static_cast<std::size_t>(i)] = rectCorner(rect, k + i);
            t.points[static_cast<std::size_t>(i)] = points[static_cast<std::size_t>((k + i) % 4)];
        }
        return t;
    };
    // The two halves along the diagonal 0–2. With points (0,0), (1,3), (4,4), (0,4) the turns are
    // -8 and 16, so the split goes through corner 1 instead, where both halves turn by 4.
    const double first = turn(points[0], points[1], points[2]);
    const double second = turn(points[2], points[3], points[0]);
    if ((first > 0 && second > 0) || (first < 0 && second < 0)) return {half(0), half(2)};
    return {half(3), half(1)};
}

}  // namespace brivon
