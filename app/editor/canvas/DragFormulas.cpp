/*
 * Works out the new outline, handle or turn angle for a drag by pure calculation: no state is kept
 * and the inputs stay unchanged. Where a true length or direction matters, points are stretched,
 * measured, and the result is carried back to normalised units. Invalid indexes and too short
 * lengths are turned away before a division could use them.
 */
#include "DragFormulas.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brivon::dragFormulas {

namespace {

constexpr double pivotRadius = 0.01;

QPointF stretched(const QPointF& p, double aspect) {
    return {p.x() * aspect, p.y()};
}

double length(const QPointF& p) {
    return std::hypot(p.x(), p.y());
}

}  // namespace

ShapePtr scaleByVertex(const Shape& start, int i, const QPointF& D, double aspect) {
    const int n = static_cast<int>(start.vertices.size());
    if (i < 0 || i >= n) return nullptr;
    // The anchor is the vertex halfway round the list: with four vertices, pulling 1 holds 3; with
    // three, pulling 0 holds 1.
    const QPointF anchor = start.vertices[static_cast<std::size_t>((i + n / 2) % n)].p;
    const QPointF vertex = start.vertices[static_cast<std::size_t>(i)].p;
    const double before = length(stretched(vertex - anchor, aspect));
    // Written as a negated test so that a NaN length is turned away as well, since >= is false for
    // it.
    if (!(before >= degenerate)) return nullptr;
    const double after = length(stretched(vertex + D - anchor, aspect));
    return start.scale(anchor, std::clamp(after / before, minScale, maxScale));
}

ShapePtr perspectiveByVertex(const Shape& start, int i, const QPointF& D) {
    if (start.vertices.size() != 4 || i < 0 || i > 3) return nullptr;
    if (std::any_of(start.vertices.begin(), start.vertices.end(), [](const Vertex& v) { return v.hasHandles(); }))
        return nullptr;
    // With i = 0 and D = (0.1, 0.05), vertex 3 moves by (-0.1, 0) and vertex 1 by (0, -0.05).
    constexpr int sidePartner[] = {3, 2, 1, 0};
    const int topPartner = i % 2 == 0 ? i + 1 : i - 1;
    return start.translateVertices({i}, D)
        ->translateVertices({sidePartner[i]}, QPointF(-D.x(), 0))
        ->translateVertices({topPartner}, QPointF(0, -D.y()));
}

ShapePtr moveEdge(const Shape& start, int j, const QPointF& D, double aspect, bool skew) {
    const int n = static_cast<int>(start.vertices.size());
    if (j < 0 || j >= n || !(aspect > 0)) return nullptr;
    const int k = (j + 1) % n;
    const QPointF e = stretched(start.vertices[static_cast<std::size_t>(k)].p - start.vertices[static_cast<std::size_t>(j)].p, aspect);
    const double len = length(e);
    if (!(len >= degenerate)) return nullptr;
    const QPointF u = e / len;
    const QPointF axis = skew ? u : QPointF(-u.y(), u.x());
    const QPointF Da = stretched(D, aspect);
    const QPointF m = axis * QPointF::dotProduct(Da, axis);
    // m was measured with x stretched, so its x is divided by the aspect before it serves as a
    // normalised displacement.
    return start.translateVertices({j, k}, QPointF(m.x() / aspect, m.y()));
}

Vertex withHandle(const Vertex& vertex, const QPointF& handle, bool outgoing) {
    Vertex next = vertex;
    (outgoing ? next.outHandle : next.inHandle) = handle;
    std::optional<QPointF>& other = outgoing ? next.inHandle : next.outHandle;
    const double len = length(handle);
    // A new handle of (0.3, 0.4) has length 0.5, so another handle of length 0.2 becomes (-0.12,
    // -0.16).
    if (other && len > degenerate) other = -handle / len * length(*other);
    return next;
}

ShapePtr pinch(const Shape& start, const QPointF& anchor, double scale, double rotation, double aspect,
               const QPointF& moved) {
    return start.scale(anchor, std::clamp(scale, minScale, maxScale))->rotate(rotation, aspect, anchor)->translate(moved);
}

std::optional<double> rotationStep(const QPointF& pivot, const QPointF& from, const QPointF& to, double aspect) {
    const QPointF r0 = stretched(from - pivot, aspect);
    const QPointF r1 = stretched(to - pivot, aspect);
    if (!(length(r0) >= pivotRadius) || !(length(r1) >= pivotRadius)) return std::nullopt;
    // Within half a turn either way, so that a step across the angle's seam is not a whole turn.
    return std::remainder(std::atan2(r1.y(), r1.x()) - std::atan2(r0.y(), r0.x()), 2 * std::numbers::pi);
}

}  // namespace brivon::dragFormulas
