#pragma once

#include "SharedRecord.h"
#include "ShapeKind.h"
#include "Vertex.h"

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace brivon {

// A layer's closed outline, in coordinates normalised to its output (y grows downward). Edge i
// runs from vertex i to vertex (i + 1) mod n; it is a cubic curve when vertex i has an outgoing
// or vertex i + 1 an incoming handle, else straight. No value equality: the same shape is the
// same object. Vertex indices outside the list leave the shape as it is, and so does a transform
// or vertex edit whose result would hold a non-finite number (a NaN or infinite input, an
// overflow).
struct Shape : SharedRecord<Shape> {
    ShapeKind kind = ShapeKind::quad;
    std::vector<Vertex> vertices;

    // Shapes of plain vertices, in the order given (the count is the caller's).
    static Ptr quad(const std::vector<QPointF>& points);
    static Ptr triangle(const std::vector<QPointF>& points);
    static Ptr ellipse(const std::vector<QPointF>& points);
    static Ptr ofKind(ShapeKind kind, const std::vector<QPointF>& points);
    // Top centre, bottom right, bottom left of the rectangle.
    static Ptr defaultTriangle(const QRectF& rect);

    struct Changes {
        std::optional<ShapeKind> kind;
        std::optional<std::vector<Vertex>> vertices;
    };
    Ptr copyWith(const Changes& changes) const;

    // Queries.
    std::vector<QPointF> points() const;
    QPointF center() const;
    bool hasCurves() const;
    bool isCurvedEdge(std::size_t edge) const;
    // Closed polyline: each vertex, then on a curved edge its segments - 1 inner curve points.
    std::vector<QPointF> flatten(int segments = 16) const;
    // Bounds of flatten(); control points do not count. Empty shape: an empty rectangle at 0.
    QRectF bounds() const;
    Ptr boundingRect() const;
    // 48 points of the ellipse inscribed in the first four vertices, mapped bilinearly, clockwise
    // from the midpoint of the right edge. With fewer than four vertices: the plain points.
    std::vector<QPointF> ellipseOutline() const;
    // Closed path in pixels of a surface of the given size, shifted by -origin.
    QPainterPath path(const QSizeF& size, const QPointF& origin = {}) const;

    struct EdgeDistance {
        int index = 0;
        double distance = 0;
    };
    // The nearest edge; ties go to the lower index. An ellipse always reports edge 0; a shape
    // without vertices reports an infinite distance.
    EdgeDistance nearestEdge(const QPointF& point) const;

    // Transforms; each answers a new shape of the same kind.
    Ptr translate(const QPointF& delta) const;
    // Only the listed vertices move (repeats count once, unknown indices are ignored).
    Ptr translateVertices(const std::vector<int>& indices, const QPointF& delta) const;
    // Radians, clockwise on screen; aspect = output width / height keeps the turn true in pixels.
    // Without a centre, the centroid of the vertex positions.
    Ptr rotate(double angle, double aspect, std::optional<QPointF> center = std::nullopt) const;
    Ptr scale(const QPointF& center, double factor) const;
    Ptr scaleXY(const QPointF& center, double sx, double sy) const;
    // Mirrored about the centre of bounds(); the vertex order stays.
    Ptr flipHorizontal() const;
    Ptr flipVertical() const;

    // Vertex edits; none changes the kind.
    Ptr moveVertex(int index, const QPointF& point) const;
    // A plain vertex on edge `index`, between that vertex and its successor.
    Ptr insertVertex(int index, const QPointF& point) const;
    // A shape of 3 or fewer vertices comes back unchanged.
    Ptr removeVertex(int index) const;
    Ptr updateVertex(int index, const Vertex& vertex) const;

private:
    // This very shape when a number of the new vertices is not finite.
    Ptr withVertices(std::vector<Vertex> next) const;
    bool validIndex(int index) const { return index >= 0 && static_cast<std::size_t>(index) < vertices.size(); }
    QPointF curvePoint(std::size_t edge, double t) const;
};

using ShapePtr = Shape::Ptr;

}  // namespace brivon
