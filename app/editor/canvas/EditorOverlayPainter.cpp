/*
 * Paints the editing marks in a fixed stacking order: selected outline, mask, rubber band, then
 * the drawing in progress on top. Everything comes from the overlay held by the painter, and
 * painting changes none of it. Normalised output points are scaled straight to the canvas box,
 * while mask points first pass through the layer's surface map, which may have no answer for a
 * point. The drawing steps share helpers that set their own pen and brush and divide mark sizes by
 * the zoom.
 */
#include "EditorOverlayPainter.h"

#include "CanvasColors.h"
#include "CanvasGeometry.h"
#include "model/Homography.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>

namespace brivon {

using canvasColors::withAlpha;

namespace {

QPointF toCanvas(const QPointF& p, const QSizeF& size) {
    return {p.x() * size.width(), p.y() * size.height()};
}

QColor alpha(const QColor& colour, double a) {
    QColor c = colour;
    c.setAlphaF(static_cast<float>(a));
    return c;
}

// Compares the four numbers exactly, because QRectF's own == is fuzzy and could miss a very small
// move of the band.
bool sameRect(const std::optional<QRectF>& a, const std::optional<QRectF>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->x() == b->x() && a->y() == b->y() && a->width() == b->width() && a->height() == b->height());
}

// Meshes are compared by value, so a rebuilt but equal mesh causes no repaint; a missing mesh
// equals only another missing one.
bool sameMesh(const MeshWarpPtr& a, const MeshWarpPtr& b) {
    if (!a || !b) return a == b;
    return *a == *b;
}

}  // namespace

bool EditorOverlayPainter::shouldRepaint(const EditorOverlayPainter& previous) const {
    const EditorOverlay& p = previous.o_;
    // Draft lists are compared by identity: every change publishes a new list.
    return o_.outline != p.outline || o_.mask != p.mask || o_.surfaceMap != p.surfaceMap ||
           !sameMesh(o_.mesh, p.mesh) || o_.draft != p.draft || !sameRect(o_.rubber, p.rubber) || o_.tool != p.tool ||
           o_.focusedVertex != p.focusedVertex || !(o_.zoom == p.zoom) || o_.edgeHandles != p.edgeHandles;
}

double EditorOverlayPainter::px(double screenPixels) const {
    // At zoom 2 a 7 pixel square is 3.5 canvas units wide, which the view enlarges back to 7. A
    // zero, negative or non-finite zoom counts as 1, so the division always has a usable divisor.
    const double zoom = std::isfinite(o_.zoom) && o_.zoom > 0 ? o_.zoom : 1.0;
    return screenPixels / zoom;
}

QPen EditorOverlayPainter::stroke(const QColor& colour, double a) const {
    // An opacity below 1 replaces the colour's own alpha rather than multiplying it; at 1 the
    // colour keeps the alpha it came with.
    QPen pen(a < 1 ? alpha(colour, a) : colour, px(1));
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

void EditorOverlayPainter::drawHandle(QPainter& painter, const QPointF& centre, const QColor& colour, bool filled) const {
    const double side = px(vertexSquare);
    const QRectF square(centre.x() - side / 2, centre.y() - side / 2, side, side);
    painter.fillRect(square, filled ? colour : QColor(Qt::white));
    painter.setPen(stroke(colour));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(square);
}

// Draws each vertex as a square, with its handles first so that the square covers the start of
// their lines. A vertex that the map cannot place is skipped together with its handles.
void EditorOverlayPainter::drawVertices(QPainter& painter, const std::vector<Vertex>& vertices, const PointMap& map,
                                        const QColor& colour, bool showHandles) const {
    for (const Vertex& v : vertices) {
        const std::optional<QPointF> at = map(v.p);
        if (!at) continue;
        if (showHandles) {
            for (const std::optional<QPointF>& handle : {v.inHandle, v.outHandle}) {
                if (!handle) continue;
                // Handles are offsets from their vertex, so the sum is mapped, not the offset
                // alone: a perspective map has no fixed answer for a bare offset.
                const std::optional<QPointF> end = map(v.p + *handle);
                if (!end) continue;
                painter.setPen(stroke(colour, 0.7));
                painter.drawLine(*at, *end);
                painter.setPen(stroke(colour));
                painter.setBrush(Qt::white);
                painter.drawEllipse(*end, px(handleDot), px(handleDot));
            }
        }
        drawHandle(painter, *at, colour);
    }
}

void EditorOverlayPainter::drawThirdsGuides(QPainter& painter, const Shape& outline, const QSizeF& size,
                                            const QColor& colour) const {
    std::function<QPointF(const QPointF&)> unit;
    const std::optional<Quad> quad = outline.kind == ShapeKind::quad && outline.vertices.size() == 4
                                         ? quadOf(outline.points())
                                         : std::nullopt;
    // On a four-cornered quad the guides follow the perspective of its corners. Other kinds, and a
    // quad for which no homography is found, use the bounding box instead.
    if (const std::optional<Homography> h = quad ? unitSquareToQuad(*quad) : std::nullopt) {
        unit = [h](const QPointF& uv) { return applyHomography(*h, uv); };
    } else {
        const QRectF box = outline.bounds();
        unit = [box](const QPointF& uv) {
            return QPointF(box.left() + uv.x() * box.width(), box.top() + uv.y() * box.height());
        };
    }
    for (const double t : {1.0 / 3, 2.0 / 3}) {
        // Each t gives one line from top to bottom and one from left to right. Mapping just the
        // two ends is enough, since both a homography and a box scaling keep straight lines
        // straight.
        for (const auto& [from, to] : {std::pair{QPointF(t, 0), QPointF(t, 1)}, std::pair{QPointF(0, t), QPointF(1, t)}}) {
            const QPointF a = toCanvas(unit(from), size);
            const QPointF b = toCanvas(unit(to), size);
            if (!isFinite(a) || !isFinite(b)) continue;
            painter.setPen(stroke(colour, 0.35));
            painter.drawLine(a, b);
            painter.setPen(Qt::NoPen);
            painter.setBrush(alpha(colour, 0.7));
            painter.drawEllipse(a, px(guideDot), px(guideDot));
            painter.drawEllipse(b, px(guideDot), px(guideDot));
        }
    }
}

void EditorOverlayPainter::drawMesh(QPainter& painter, const Shape& outline, const MeshWarp& mesh, const QSizeF& size,
                                    const QColor& colour) const {
    const std::vector<QPointF> corners = outline.points();
    painter.setPen(stroke(colour, 0.5));
    painter.setBrush(Qt::NoBrush);
    for (const std::vector<QPointF>& line : mesh.gridLines(corners)) {
        QPolygonF polyline;
        for (const QPointF& p : line) polyline << toCanvas(p, size);
        painter.drawPolyline(polyline);
    }
    const std::vector<QPointF> points = mesh.points(corners);
    painter.setPen(stroke(colour));
    painter.setBrush(Qt::white);
    // Both loops include their upper bound because a mesh of n cells has n + 1 points along a
    // side. The test for an empty list keeps the index below from reading past its end.
    for (int row = 0; row <= mesh.rows && !points.empty(); ++row) {
        for (int col = 0; col <= mesh.cols; ++col) {
            // The four corners get no dot, as the outline's vertices are drawn as squares later. A
            // mesh of 2 by 2 cells has 9 points and so shows 5 dots.
            if ((col == 0 || col == mesh.cols) && (row == 0 || row == mesh.rows)) continue;
            const QPointF p = toCanvas(points[static_cast<std::size_t>(mesh.index(col, row))], size);
            if (isFinite(p)) painter.drawEllipse(p, px(meshDot), px(meshDot));
        }
    }
}

void EditorOverlayPainter::drawSelected(QPainter& painter, const QSizeF& size) const {
    const Shape& outline = *o_.outline;
    // With any other tool the outline stays visible for orientation, but dimmed to 0.45 and
    // without guides or handles.
    const bool editing = o_.tool == CanvasTool::select || o_.tool == CanvasTool::hand;
    const QColor colour = withAlpha(canvasColors::accent, editing ? 1.0 : 0.45);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(stroke(colour));
    painter.drawPath(outline.path(size));
    // The ellipse's curve alone does not show where its points lie, so they are also joined by a
    // fainter polygon.
    if (outline.kind == ShapeKind::ellipse) {
        QPolygonF corners;
        for (const QPointF& p : outline.points()) corners << toCanvas(p, size);
        painter.setPen(stroke(colour, 0.5));
        painter.drawPolygon(corners);
    }
    if (!editing) return;
    if (o_.mesh && usesHomography(outline.kind))
        drawMesh(painter, outline, *o_.mesh, size, colour);
    else
        drawThirdsGuides(painter, outline, size, colour);
    const PointMap map = [&size](const QPointF& p) { return std::optional<QPointF>(toCanvas(p, size)); };
    // Handles are shown just for the kinds named here; other outlines show their vertices without
    // them.
    const bool curves = outline.kind == ShapeKind::triangle || outline.kind == ShapeKind::polygon;
    drawVertices(painter, outline.vertices, map, colour, curves);
    if (o_.edgeHandles)
        for (const QPointF& mid : edgeMidpoints(outline)) drawHandle(painter, toCanvas(mid, size), colour);
    // Drawn last so that the amber fill covers the plain square already at that vertex. An index
    // outside the outline's list draws nothing.
    if (o_.focusedVertex && *o_.focusedVertex >= 0 &&
        static_cast<std::size_t>(*o_.focusedVertex) < outline.vertices.size())
        drawHandle(painter, toCanvas(outline.vertices[static_cast<std::size_t>(*o_.focusedVertex)].p, size),
                   QColor::fromRgba(canvasColors::amber), true);
}

void EditorOverlayPainter::drawMask(QPainter& painter, const QSizeF& size) const {
    const SurfaceMap& surface = *o_.surfaceMap;
    const PointMap map = [&](const QPointF& p) -> std::optional<QPointF> {
        const std::optional<QPointF> out = surface.toOutput(p);
        if (!out) return std::nullopt;
        return toCanvas(*out, size);
    };
    const QColor amber = QColor::fromRgba(canvasColors::amber);
    // The mask is wrapped in a polygon shape to borrow its curve flattening. This happens in
    // surface space, before mapping, because mapping only the control points through a perspective
    // would give a different curve.
    const ShapePtr outline = Shape::make({.kind = ShapeKind::polygon, .vertices = o_.mask->vertices});
    QPolygonF polygon;
    for (const QPointF& p : outline->flatten(12))
        if (const std::optional<QPointF> at = map(p)) polygon << *at;
    painter.setPen(stroke(amber));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(polygon);
    drawVertices(painter, o_.mask->vertices, map, amber, true);
}

// Needs at least one vertex, which paint checks before a drawing gets here. Each segment adds only
// the points after its start, since the previous segment has already added that one.
void EditorOverlayPainter::drawOpenPath(QPainter& painter, const std::vector<Vertex>& vertices, const PointMap& map) const {
    QPolygonF path;
    const auto add = [&](const QPointF& p) {
        if (const std::optional<QPointF> at = map(p)) path << *at;
    };
    add(vertices.front().p);
    for (std::size_t i = 0; i + 1 < vertices.size(); ++i) {
        const Vertex& a = vertices[i];
        const Vertex& b = vertices[i + 1];
        if (!a.outHandle && !b.inHandle) {
            add(b.p);
            continue;
        }
        // A missing handle puts the control point on the vertex itself, so a segment with one
        // handle still bends at that end only.
        const QPointF c1 = a.p + a.outHandle.value_or(QPointF());
        const QPointF c2 = b.p + b.inHandle.value_or(QPointF());
        for (int step = 1; step <= 12; ++step) {
            const double t = step / 12.0;
            const double u = 1 - t;
            // The cubic Bezier weights add up to 1; at step 6, t is 0.5 and they are 1/8, 3/8, 3/8
            // and 1/8.
            add(a.p * (u * u * u) + c1 * (3 * u * u * t) + c2 * (3 * u * t * t) + b.p * (t * t * t));
        }
    }
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(path);
}

void EditorOverlayPainter::drawDraft(QPainter& painter, const QSizeF& size) const {
    const std::vector<Vertex>& vertices = *o_.draft;
    const QColor colour = QColor::fromRgba(o_.maskDrawing ? canvasColors::amber : canvasColors::green);
    const SurfaceMap* surface = o_.maskDrawing ? o_.surfaceMap.get() : nullptr;
    const PointMap map = [&](const QPointF& p) -> std::optional<QPointF> {
        const std::optional<QPointF> out = surface ? surface->toOutput(p) : std::optional<QPointF>(p);
        if (!out) return std::nullopt;
        return toCanvas(*out, size);
    };
    painter.setPen(stroke(colour));
    drawOpenPath(painter, vertices, map);
    // Three vertices are the fewest that enclose an area, so only from there on is the closing
    // edge hinted at, with a ring around the first vertex.
    if (vertices.size() >= 3) {
        const std::optional<QPointF> first = map(vertices.front().p);
        const std::optional<QPointF> last = map(vertices.back().p);
        if (first && last) {
            painter.setPen(stroke(colour, 0.4));
            painter.drawLine(*last, *first);
            painter.setPen(stroke(colour, 0.8));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(*first, px(closingRing), px(closingRing));
        }
    }
    drawVertices(painter, vertices, map, colour, true);
}

void EditorOverlayPainter::paint(QPainter& painter, const QSizeF& size) const {
    // Saved and restored around all the steps, so the caller gets back its own pen, brush and
    // render hints.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (o_.outline && !o_.outline->vertices.empty()) drawSelected(painter, size);
    if (o_.tool == CanvasTool::mask && o_.mask && o_.surfaceMap) drawMask(painter, size);
    if (o_.rubber) {
        // A band dragged up or to the left has a negative width or height; normalising it gives
        // the same rectangle with positive sides.
        const QRectF band(toCanvas(o_.rubber->topLeft(), size), toCanvas(o_.rubber->bottomRight(), size));
        painter.fillRect(band.normalized(), withAlpha(canvasColors::accent, 0.12));
        painter.setPen(stroke(QColor::fromRgba(canvasColors::accent)));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(band.normalized());
    }
    if (o_.draft && !o_.draft->empty()) drawDraft(painter, size);
    painter.restore();
}

}  // namespace brivon
