/*
 * Decides what a press or a tap of the select tool means, without changing anything itself: the
 * answer comes back as a drag target and a selection effect for the caller to apply. A press first
 * tries the parts of an unlocked selected layer, then the scene's own hit test; a tap tries just
 * the selected layer's vertices before that hit test. Points are in normalised coordinates, and
 * the order of the tests is the priority between overlapping targets.
 */
#include "CanvasPicker.h"

#include "model/Geometry.h"

#include <cmath>

namespace brivon {

bool CanvasPicker::hitsSelected(const QuadMapping& layer, const QPointF& p) const {
    if (const QuadMappingPtr top = resolved_->hitTest(p); top && top->id == layer.id) return true;
    const QSizeF r = geometry_.pickRadius();
    // The larger of the two half sizes is used on both axes, so on a canvas that is not square the
    // margin is wider than the pick box along one of them.
    const double grow = std::max(r.width(), r.height());
    return layer.shape->bounds().adjusted(-grow, -grow, grow, grow).contains(p);
}

std::optional<CanvasPicker::MeshHit> CanvasPicker::nearestMeshPoint(const QuadMapping& layer, const QPointF& p) {
    if (!layer.mesh || !usesHomography(layer.shape->kind)) return std::nullopt;
    const MeshWarp& mesh = *layer.mesh;
    const std::vector<QPointF> points = mesh.points(layer.shape->points());
    std::optional<MeshHit> best;
    for (int row = 0; row <= mesh.rows && !points.empty(); ++row) {
        for (int col = 0; col <= mesh.cols; ++col) {
            // The four grid corners are skipped but still counted in the index, so a hit's index
            // fits the full grid.
            if ((col == 0 || col == mesh.cols) && (row == 0 || row == mesh.rows)) continue;
            const int index = mesh.index(col, row);
            const QPointF d = points[static_cast<std::size_t>(index)] - p;
            const double distance = std::hypot(d.x(), d.y());
            // The strict comparison keeps the first point in row order when two are equally near.
            if (!best || distance < best->distance) best = MeshHit{index, distance};
        }
    }
    return best;
}

std::optional<CanvasPick> CanvasPicker::pickOnSelected(const QuadMapping& layer, const QPointF& p) const {
    const Shape& shape = *layer.shape;
    CanvasPick pick;
    pick.dragId = layer.id;
    // Handles are tested before vertices, so a handle lying within the pick box of its own vertex
    // can still be grabbed. They are stored as offsets from their vertex, and the outgoing one
    // wins when both are near. A handle pick leaves selection and focus as they are.
    if (shape.kind == ShapeKind::triangle || shape.kind == ShapeKind::polygon) {
        for (std::size_t i = 0; i < shape.vertices.size(); ++i) {
            const Vertex& v = shape.vertices[i];
            if (v.outHandle && geometry_.near(v.p + *v.outHandle, p)) pick.target = DragTarget::handleOut;
            else if (v.inHandle && geometry_.near(v.p + *v.inHandle, p)) pick.target = DragTarget::handleIn;
            else continue;
            pick.index = static_cast<int>(i);
            return pick;
        }
    }
    for (std::size_t i = 0; i < shape.vertices.size(); ++i) {
        if (!geometry_.near(shape.vertices[i].p, p)) continue;
        pick.target = DragTarget::vertex;
        pick.index = static_cast<int>(i);
        pick.startShape = layer.shape;
        pick.effect.focusOn(pick.index);
        return pick;
    }
    if (const std::optional<MeshHit> mesh = nearestMeshPoint(layer, p)) {
        const QSizeF r = geometry_.pickRadius();
        // The reach is the distance from the centre of the pick box to its corner. In mesh mode a
        // press anywhere on or close to the layer takes the nearest point, however far away it is,
        // so the edge and layer tests are not reached there.
        if (mesh->distance <= std::hypot(r.width(), r.height()) ||
            (mode_ == TransformMode::mesh && hitsSelected(layer, p))) {
            pick.target = DragTarget::meshPoint;
            pick.index = mesh->index;
            pick.effect.focusOn(std::nullopt);
            return pick;
        }
    }
    if (mode_ == TransformMode::scale || mode_ == TransformMode::skew) {
        const std::vector<QPointF> midpoints = edgeMidpoints(shape);
        for (std::size_t j = 0; j < midpoints.size(); ++j) {
            if (!geometry_.near(midpoints[j], p)) continue;
            pick.target = DragTarget::edge;
            pick.index = static_cast<int>(j);
            pick.startShape = layer.shape;
            return pick;
        }
    }
    return std::nullopt;
}

CanvasPick CanvasPicker::startSelect(const QPointF& p) const {
    CanvasPick pick;
    if (selected_ && !selected_->locked) {
        if (std::optional<CanvasPick> own = pickOnSelected(*selected_, p)) return *own;
        // Kept even when the press hits nothing: the result is then a pan that still carries the
        // selected layer's id.
        pick.dragId = selected_->id;
    }
    const QuadMappingPtr hit = resolved_->hitTest(p);
    if (!hit) return pick;
    pick.target = hit->locked ? DragTarget::none : DragTarget::mapping;
    // Rotation needs the pressed layer to be selected already; in rotate mode, a press on another
    // unlocked layer selects it and starts a move instead.
    if (!hit->locked && mode_ == TransformMode::rotate && selected_ && hit->id == selected_->id) {
        pick.pivot = centroid(hit->shape->points());
        pick.target = DragTarget::rotate;
    }
    pick.dragId = hit->id;
    pick.effect.select(hit->id);
    pick.effect.focusOn(std::nullopt);
    return pick;
}

SelectionEffect CanvasPicker::tapSelect(const QPointF& p) const {
    SelectionEffect effect;
    // No lock test here, unlike in startSelect(), because focusing a vertex moves nothing.
    if (selected_) {
        const std::vector<Vertex>& vertices = selected_->shape->vertices;
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            if (!geometry_.near(vertices[i].p, p)) continue;
            effect.focusOn(static_cast<int>(i));
            return effect;
        }
    }
    const QuadMappingPtr hit = resolved_->hitTest(p);
    effect.select(hit ? std::optional<QString>(hit->id) : std::nullopt);
    effect.focusOn(std::nullopt);
    return effect;
}

}  // namespace brivon
