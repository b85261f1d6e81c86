/*
 * Computes a mean, a containment test and a distance on plain points, with no shared state; each
 * function rules out a zero divisor before it divides.
 */
#include "Geometry.h"

#include <algorithm>
#include <cmath>

namespace brivon {

QPointF centroid(const std::vector<QPointF>& points) {
    if (points.empty()) return {0, 0};
    double x = 0;
    double y = 0;
    for (const QPointF& p : points) {
        x += p.x();
        y += p.y();
    }
    const auto n = static_cast<double>(points.size());
    return {x / n, y / n};
}

// Follows a ray from the point toward larger x and flips the answer at each edge it crosses, so an
// odd count means inside.
bool pointInPolygon(const QPointF& point, const std::vector<QPointF>& polygon) {
    bool inside = false;
    const std::size_t n = polygon.size();
    if (n == 0) return false;
    const double x = point.x();
    const double y = point.y();
    // j trails i by one and starts at the last point, so the closing edge is tested too.
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const QPointF& pi = polygon[i];
        const QPointF& pj = polygon[j];
        // The two ends lie on different sides of y, so pj.y() != pi.y() in the division.
        if ((pi.y() > y) != (pj.y() > y) && x < (pj.x() - pi.x()) * (y - pi.y()) / (pj.y() - pi.y()) + pi.x())
            inside = !inside;
    }
    return inside;
}

double distanceToSegment(const QPointF& point, const QPointF& a, const QPointF& b) {
    const QPointF d = b - a;
    const double lengthSquared = QPointF::dotProduct(d, d);
    QPointF nearest = a;
    if (lengthSquared != 0) {
        // The clamp keeps the nearest point on the segment: for a = (0, 0), b = (2, 0) and the
        // point (3, 1), t is 6 / 4, held to 1, and the distance is measured to b.
        const double t = std::clamp(QPointF::dotProduct(point - a, d) / lengthSquared, 0.0, 1.0);
        nearest = a + d * t;
    }
    const QPointF delta = point - nearest;
    return std::hypot(delta.x(), delta.y());
}

}  // namespace brivon
