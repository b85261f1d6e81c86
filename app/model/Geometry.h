#pragma once

#include <QPointF>

#include <vector>

// Free geometry on points normalised to an output (or to a design surface).
namespace brivon {

// Arithmetic mean of the points; (0, 0) for an empty list.
QPointF centroid(const std::vector<QPointF>& points);

// Even-odd rule over the closed polygon; horizontal edges never toggle it.
bool pointInPolygon(const QPointF& point, const std::vector<QPointF>& polygon);

// Distance from a point to the segment a-b; a segment of zero length measures to its point.
double distanceToSegment(const QPointF& point, const QPointF& a, const QPointF& b);

// Exact comparison, unlike QPointF's fuzzy operator==.
inline bool samePoint(const QPointF& a, const QPointF& b) {
    return a.x() == b.x() && a.y() == b.y();
}

}  // namespace brivon
