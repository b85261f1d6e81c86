/*
 * Holds the geometry of a layer's outline: building shapes, measuring them, drawing them as a path
 * and editing them. A shape is not changed in place; the vertex edits copy the vertices, alter the
 * copy and hand it to withVertices, which falls back to the present shape if the result is not
 * finite. Handles are stored as offsets from their vertex, and the curve, move, turn and scale
 * code all rest on that. For an ellipse the vertices are the corners of a frame, and the round
 * outline is computed from them on demand.
 */
#include "Shape.h"

#include "Finite.h"
#include "Geometry.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace brivon {

namespace {

// The ellipse is drawn and hit-tested as a polygon of this many corners, one every 7.5 degrees.
constexpr int ellipseSteps = 48;
// The number of straight pieces that stand in for one curved edge when nearestEdge measures
// distance.
constexpr int edgeSamples = 16;

std::vector<Vertex> plainVertices(const std::vector<QPointF>& points) {
    std::vector<Vertex> vertices;
    vertices.reserve(points.size());
    for (const QPointF& p : points) vertices.push_back(Vertex{.p = p});
    return vertices;
}

}  // namespace

Shape::Ptr Shape::ofKind(ShapeKind kind, const std::vector<QPointF>& points) {
    return make({.kind = kind, .vertices = plainVertices(points)});
}

Shape::Ptr Shape::quad(const std::vector<QPointF>& points) {
    return ofKind(ShapeKind::quad, points);
}

Shape::Ptr Shape::triangle(const std::vector<QPointF>& points) {
    return ofKind(ShapeKind::triangle, points);
}

Shape::Ptr Shape::ellipse(const std::vector<QPointF>& points) {
    return ofKind(ShapeKind::ellipse, points);
}

Shape::Ptr Shape::defaultTriangle(const QRectF& rect) {
    // Apex at the middle of the top side, then bottom right and bottom left: the unit square gives
    // (0.5, 0), (1, 1), (0, 1).
    return triangle({QPointF(rect.center().x(), rect.top()), rect.bottomRight(), rect.bottomLeft()});
}

Shape::Ptr Shape::copyWith(const Changes& changes) const {
    Shape next = *this;
    if (changes.kind) next.kind = *changes.kind;
    if (changes.vertices) next.vertices = *changes.vertices;
    return make(std::move(next));
}

Shape::Ptr Shape::withVertices(std::vector<Vertex> next) const {
    Ptr shape = make({.kind = kind, .vertices = std::move(next)});
    // A NaN or infinite coordinate discards the whole edit, not just the vertex concerned, and the
    // caller gets the unchanged shape back.
    return isFinite(*shape) ? shape : self();
}

std::vector<QPointF> Shape::points() const {
    std::vector<QPointF> result;
    result.reserve(vertices.size());
    for (const Vertex& v : vertices) result.push_back(v.p);
    return result;
}

QPointF Shape::center() const {
    return centroid(points());
}

bool Shape::hasCurves() const {
    for (const Vertex& v : vertices)
        if (v.hasHandles()) return true;
    return false;
}

// Edge i runs from vertex i to the next one, and the last edge wraps round to vertex 0. One handle
// at either end is enough to bend it.
bool Shape::isCurvedEdge(std::size_t edge) const {
    const std::size_t n = vertices.size();
    if (n == 0) return false;
    return vertices[edge % n].outHandle.has_value() || vertices[(edge + 1) % n].inHandle.has_value();
}

// A cubic Bézier curve with t from 0 to 1. A missing handle puts its control point on the vertex
// itself. From (0, 0) with an out handle of (0, 1) to (1, 0) without an in handle, t = 0.5 gives
// (0.5, 0.375). Needs at least one vertex, as the index is taken modulo their count.
QPointF Shape::curvePoint(std::size_t edge, double t) const {
    const std::size_t n = vertices.size();
    const Vertex& from = vertices[edge % n];
    const Vertex& to = vertices[(edge + 1) % n];
    const QPointF c1 = from.p + from.outHandle.value_or(QPointF());
    const QPointF c2 = to.p + to.inHandle.value_or(QPointF());
    const double s = 1 - t;
    return from.p * (s * s * s) + c1 * (3 * s * s * t) + c2 * (3 * s * t * t) + to.p * (t * t * t);
}

std::vector<QPointF> Shape::flatten(int segments) const {
    if (!hasCurves()) return points();
    std::vector<QPointF> result;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        result.push_back(vertices[i].p);
        if (!isCurvedEdge(i)) continue;
        // Stops short of t = 1, because that point is the next vertex, which its own turn of the
        // loop or the closing of the outline supplies. Four segments add points at 0.25, 0.5 and
        // 0.75.
        for (int j = 1; j < segments; ++j) result.push_back(curvePoint(i, static_cast<double>(j) / segments));
    }
    return result;
}

// For curves this is the box of the flattened points, so it follows the curve itself and not the
// handles. For an ellipse it is the box of the frame corners, since flatten knows nothing of the
// round outline.
QRectF Shape::bounds() const {
    const std::vector<QPointF> outline = flatten();
    if (outline.empty()) return QRectF();
    // The limits start inside out so that the first point replaces all four; hence the early
    // return for an empty outline.
    double left = std::numeric_limits<double>::infinity();
    double top = left;
    double right = -left;
    double bottom = -left;
    for (const QPointF& p : outline) {
        left = std::min(left, p.x());
        top = std::min(top, p.y());
        right = std::max(right, p.x());
        bottom = std::max(bottom, p.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

Shape::Ptr Shape::boundingRect() const {
    const QRectF b = bounds();
    return quad({b.topLeft(), b.topRight(), b.bottomRight(), b.bottomLeft()});
}

std::vector<QPointF> Shape::ellipseOutline() const {
    // Four corners are needed to span the frame; with fewer, the points themselves serve as the
    // outline.
    if (vertices.size() < 4) return points();
    const QPointF p0 = vertices[0].p;
    const QPointF p1 = vertices[1].p;
    const QPointF p2 = vertices[2].p;
    const QPointF p3 = vertices[3].p;
    std::vector<QPointF> outline;
    outline.reserve(ellipseSteps);
    for (int k = 0; k < ellipseSteps; ++k) {
        // The angle gives a place (u, v) in a unit square, which is then blended between the four
        // corners, so a skewed frame skews the ellipse too. Step 0 gives u = 1, v = 0.5, the
        // middle of side p1-p2; step 12 gives u = 0.5, v = 1, the middle of side p3-p2.
        const double theta = k * 2 * std::numbers::pi / ellipseSteps;
        const double u = 0.5 + 0.5 * std::cos(theta);
        const double v = 0.5 + 0.5 * std::sin(theta);
        const QPointF top = p0 + (p1 - p0) * u;
        const QPointF bottom = p3 + (p2 - p3) * u;
        outline.push_back(top + (bottom - top) * v);
    }
    return outline;
}

QPainterPath Shape::path(const QSizeF& size, const QPointF& origin) const {
    // Coordinates are fractions of the surface: (0.5, 0.25) on 1920 × 1080 with origin (100, 50)
    // becomes (860, 220).
    const auto pixel = [&](const QPointF& q) {
        return QPointF(q.x() * size.width() - origin.x(), q.y() * size.height() - origin.y());
    };
    QPainterPath path;
    // An ellipse takes this branch even if its vertices have handles, which are then ignored.
    if (kind == ShapeKind::ellipse || !hasCurves()) {
        const std::vector<QPointF> polygon = kind == ShapeKind::ellipse ? ellipseOutline() : points();
        if (polygon.empty()) return path;
        path.moveTo(pixel(polygon.front()));
        for (std::size_t i = 1; i < polygon.size(); ++i) path.lineTo(pixel(polygon[i]));
        path.closeSubpath();
        return path;
    }
    // At least one vertex exists here, because hasCurves() found one with a handle.
    const std::size_t n = vertices.size();
    path.moveTo(pixel(vertices[0].p));
    for (std::size_t i = 0; i < n; ++i) {
        const Vertex& from = vertices[i];
        const Vertex& to = vertices[(i + 1) % n];
        if (isCurvedEdge(i))
            path.cubicTo(pixel(from.p + from.outHandle.value_or(QPointF())),
                         pixel(to.p + to.inHandle.value_or(QPointF())), pixel(to.p));
        else
            path.lineTo(pixel(to.p));
    }
    path.closeSubpath();
    return path;
}

Shape::EdgeDistance Shape::nearestEdge(const QPointF& point) const {
    // Without vertices this comes back as it is: edge 0 at infinite distance. The strict
    // comparison below keeps the lower index when two edges are equally near, as at a shared
    // corner.
    EdgeDistance best{0, std::numeric_limits<double>::infinity()};
    const auto consider = [&](int index, const QPointF& a, const QPointF& b) {
        const double d = distanceToSegment(point, a, b);
        if (d < best.distance) best = {index, d};
    };
    if (kind == ShapeKind::ellipse) {
        const std::vector<QPointF> outline = ellipseOutline();
        // The outline has no edges of its own to name, so each piece reports index 0.
        for (std::size_t k = 0; k < outline.size(); ++k) consider(0, outline[k], outline[(k + 1) % outline.size()]);
        return best;
    }
    const std::size_t n = vertices.size();
    for (std::size_t i = 0; i < n; ++i) {
        const int index = static_cast<int>(i);
        if (!isCurvedEdge(i)) {
            consider(index, vertices[i].p, vertices[(i + 1) % n].p);
            continue;
        }
        // Walks the curve piece by piece, each starting where the last ended, and reports them all
        // under the index of the one edge they belong to.
        QPointF previous = vertices[i].p;
        for (int j = 1; j <= edgeSamples; ++j) {
            const QPointF next = curvePoint(i, static_cast<double>(j) / edgeSamples);
            consider(index, previous, next);
            previous = next;
        }
    }
    return best;
}

Shape::Ptr Shape::translate(const QPointF& delta) const {
    std::vector<Vertex> next = vertices;
    // Only the positions move; the handles are offsets and follow by themselves.
    for (Vertex& v : next) v.p += delta;
    return withVertices(std::move(next));
}

Shape::Ptr Shape::translateVertices(const std::vector<int>& indices, const QPointF& delta) const {
    // Flags instead of a direct loop over the indices, so that an index given twice still moves
    // its vertex only once. Invalid indices are passed over.
    std::vector<bool> moves(vertices.size(), false);
    for (int i : indices)
        if (validIndex(i)) moves[static_cast<std::size_t>(i)] = true;
    std::vector<Vertex> next = vertices;
    for (std::size_t i = 0; i < next.size(); ++i)
        if (moves[i]) next[i].p += delta;
    return withVertices(std::move(next));
}

Shape::Ptr Shape::rotate(double angle, double aspect, std::optional<QPointF> center) const {
    // A zero or unreadable aspect (an output without height) turns as on a square surface.
    if (aspect == 0 || !std::isfinite(aspect)) aspect = 1;
    const QPointF c = center.value_or(this->center());
    const double cosA = std::cos(angle);
    const double sinA = std::sin(angle);
    // Widens x by the aspect so both axes have the same unit, turns, then narrows it again;
    // without this a turned shape would shear on a surface that is not square. With aspect 2 and a
    // quarter turn, (0.25, 0) becomes (0, 0.5).
    const auto turn = [&](const QPointF& offset) {
        const double dx = offset.x() * aspect;
        const double dy = offset.y();
        return QPointF((dx * cosA - dy * sinA) / aspect, dx * sinA + dy * cosA);
    };
    std::vector<Vertex> next = vertices;
    for (Vertex& v : next) {
        v.p = turn(v.p - c) + c;
        // Handles are turned without the centre, since they are directions and not places.
        if (v.inHandle) v.inHandle = turn(*v.inHandle);
        if (v.outHandle) v.outHandle = turn(*v.outHandle);
    }
    return withVertices(std::move(next));
}

Shape::Ptr Shape::scale(const QPointF& center, double factor) const {
    std::vector<Vertex> next = vertices;
    // Handles grow by the same factor as the distances, which keeps the curves in proportion.
    for (Vertex& v : next) {
        v.p = (v.p - center) * factor + center;
        if (v.inHandle) v.inHandle = *v.inHandle * factor;
        if (v.outHandle) v.outHandle = *v.outHandle * factor;
    }
    return withVertices(std::move(next));
}

Shape::Ptr Shape::scaleXY(const QPointF& center, double sx, double sy) const {
    const auto stretch = [&](const QPointF& h) { return QPointF(h.x() * sx, h.y() * sy); };
    std::vector<Vertex> next = vertices;
    for (Vertex& v : next) {
        v.p = stretch(v.p - center) + center;
        if (v.inHandle) v.inHandle = stretch(*v.inHandle);
        if (v.outHandle) v.outHandle = stretch(*v.outHandle);
    }
    return withVertices(std::move(next));
}

Shape::Ptr Shape::flipHorizontal() const {
    // Mirrors about the middle of the bounds: with the centre at 0.5, x = 0.2 goes to 0.8. The
    // vertices keep their indices, so the direction in which they run round the shape is reversed.
    return scaleXY(bounds().center(), -1, 1);
}

Shape::Ptr Shape::flipVertical() const {
    return scaleXY(bounds().center(), 1, -1);
}

Shape::Ptr Shape::moveVertex(int index, const QPointF& point) const {
    if (!validIndex(index)) return self();
    std::vector<Vertex> next = vertices;
    // Only the position is replaced; the vertex keeps its handles, so its curves travel with it.
    next[static_cast<std::size_t>(index)].p = point;
    return withVertices(std::move(next));
}

Shape::Ptr Shape::insertVertex(int index, const QPointF& point) const {
    if (!validIndex(index)) return self();
    std::vector<Vertex> next = vertices;
    // The new vertex goes after the given one, on the edge of that index. For the last index it is
    // appended and so falls on the closing edge. It has no handles, while its neighbours keep
    // theirs.
    next.insert(next.begin() + index + 1, Vertex{.p = point});
    return withVertices(std::move(next));
}

Shape::Ptr Shape::removeVertex(int index) const {
    // Three vertices are the least a shape is cut down to; at that size the request returns the
    // shape unchanged.
    if (vertices.size() <= 3 || !validIndex(index)) return self();
    std::vector<Vertex> next = vertices;
    next.erase(next.begin() + index);
    return withVertices(std::move(next));
}

Shape::Ptr Shape::updateVertex(int index, const Vertex& vertex) const {
    if (!validIndex(index)) return self();
    std::vector<Vertex> next = vertices;
    // Replaces the handles as well as the position, so a vertex passed without handles straightens
    // its side of both edges.
    next[static_cast<std::size_t>(index)] = vertex;
    return withVertices(std::move(next));
}

}  // namespace brivon
