#pragma once

#include "model/Shape.h"

#include <QPointF>

#include <optional>

namespace brivon {

// How the canvas's drags reshape an outline. Lengths and angles are taken with x multiplied by
// the aspect ratio (output width / height), so that they are true on screen. The shape-rebuilding
// drags start from the outline saved at the press and the whole displacement D since the press,
// so any number of updates gives the outline of the total displacement. Each answers null when
// the geometry is degenerate and the step is skipped.
namespace dragFormulas {

constexpr double minScale = 0.05;
constexpr double maxScale = 50;
// Shorter lengths count as zero.
constexpr double degenerate = 0.000001;

// Vertex i pulled by D in transform mode scale: the outline scaled about vertex (i + n div 2)
// mod n by how much farther from it the pulled point lies, within 0.05 .. 50.
ShapePtr scaleByVertex(const Shape& start, int i, const QPointF& D, double aspect);

// Vertex i pulled by D in transform mode perspective: the side edge's partner moves by (-D.x, 0),
// the top or bottom edge's partner by (0, -D.y). Null unless the outline has exactly four
// vertices and none has a handle.
ShapePtr perspectiveByVertex(const Shape& start, int i, const QPointF& D);

// Edge j (vertex j to j + 1) moved by the part of D along it (skew) or across it (otherwise).
ShapePtr moveEdge(const Shape& start, int j, const QPointF& D, double aspect, bool skew);

// The vertex with one handle replaced; the other handle, when there is one and the new one is
// not of zero length, turned exactly opposite and kept at its own length.
Vertex withHandle(const Vertex& vertex, const QPointF& handle, bool outgoing);

// Two fingers on a layer: scaled (within 0.05 .. 50), then turned, both about the anchor, then
// moved by `moved`.
ShapePtr pinch(const Shape& start, const QPointF& anchor, double scale, double rotation, double aspect,
               const QPointF& moved);

// A turn step about the pivot from the previous to the current point, in radians, clockwise on
// screen, within half a turn; none when either point lies within 0.01 of the pivot.
std::optional<double> rotationStep(const QPointF& pivot, const QPointF& from, const QPointF& to, double aspect);

}  // namespace dragFormulas

}  // namespace brivon
