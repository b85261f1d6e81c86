// What each one-pointer drag target and the two-finger pinch do to the scene and the drawing.
#include "MappingCanvas.h"

#include "show/CanvasToolNotifier.h"
#include "show/CanvasToolProviders.h"
#include "DragFormulas.h"
#include "show/DraftNotifier.h"
#include "show/SceneNotifier.h"

#include <cmath>

namespace brivon {

namespace {

// A drawn point's handles come out only past this length, normalised (or in surface units).
constexpr double minHandle = 0.004;

double aspectOf(const CanvasGeometry& view) {
    return view.canvasSize().width() / view.canvasSize().height();
}

}  // namespace

// The layer follows the fingers: their spread scales it, their turn rotates it, their midpoint
// carries it; always from the outline at the start.
void MappingCanvas::updatePinch(const GestureRecognizer::ScaleUpdate& update) {
    if (!pinchShape_ || !dragId_) return;
    const CanvasGeometry view = geometry();
    const QPointF c = view.toNormalized(update.focal);
    const ShapePtr shape =
        dragFormulas::pinch(*pinchShape_, pinchAnchor_, update.scale, update.rotation, aspectOf(view), c - pinchAnchor_);
    container_.notifier(sceneProvider).applyShape(*dragId_, shape, QStringLiteral("pinch:") + *dragId_);
}

void MappingCanvas::dragVertex(const Step& step) {
    if (!dragId_) return;
    SceneNotifier& scene = container_.notifier(sceneProvider);
    const TransformMode mode = container_.read(transformModeProvider);
    const QPointF D = step.c - startPoint_;
    if (startShape_ && mode == TransformMode::scale) {
        if (const ShapePtr shape = dragFormulas::scaleByVertex(*startShape_, dragIndex_, D, aspectOf(geometry())))
            scene.applyShape(*dragId_, shape, QStringLiteral("scale:") + *dragId_);
        return;
    }
    if (startShape_ && mode == TransformMode::perspective) {
        if (const ShapePtr shape = dragFormulas::perspectiveByVertex(*startShape_, dragIndex_, D)) {
            scene.applyShape(*dragId_, shape, QStringLiteral("persp:") + *dragId_);
            return;
        }
    }
    scene.moveCornerBy(*dragId_, dragIndex_, step.dN);
}

void MappingCanvas::dragEdge(const Step& step) {
    if (!dragId_ || !startShape_) return;
    const bool skew = container_.read(transformModeProvider) == TransformMode::skew;
    if (const ShapePtr shape = dragFormulas::moveEdge(*startShape_, dragIndex_, step.c - startPoint_, aspectOf(geometry()), skew))
        container_.notifier(sceneProvider).applyShape(*dragId_, shape, QStringLiteral("edge:") + *dragId_);
}

// The stored handle moves with the pointer; the opposite one stays opposite.
void MappingCanvas::dragHandle(const Step& step) {
    const QuadMappingPtr base = selected().base;
    if (!base || dragIndex_ < 0 || static_cast<std::size_t>(dragIndex_) >= base->shape->vertices.size()) return;
    const Vertex& vertex = base->shape->vertices[static_cast<std::size_t>(dragIndex_)];
    const bool outgoing = target_ == DragTarget::handleOut;
    const std::optional<QPointF>& handle = outgoing ? vertex.outHandle : vertex.inHandle;
    if (!handle) return;
    container_.notifier(sceneProvider)
        .updateVertex(base->id, dragIndex_, dragFormulas::withHandle(vertex, *handle + step.dN, outgoing),
                      QStringLiteral("handle:%1:%2").arg(base->id).arg(dragIndex_));
}

// Turns by the angle the pointer swept about the pivot; steps too close to it are skipped.
void MappingCanvas::dragRotate(const Step& step) {
    if (!dragId_) return;
    const CanvasGeometry view = geometry();
    const QPointF previous = view.toNormalized(lastFocal_ - step.d);
    const std::optional<double> delta = dragFormulas::rotationStep(pivot_, previous, step.c, aspectOf(view));
    if (!delta) return;
    rotation_ += *delta;
    container_.notifier(sceneProvider).rotateShape(*dragId_, *delta, QStringLiteral("rotate:") + *dragId_);
    refreshRotateHint();
}

// Pulls two opposite handles out of the point just drawn, the outgoing one after the pointer.
void MappingCanvas::dragDraw(const Step& step) {
    DraftNotifier& draft = container_.notifier(draftProvider);
    if (draft.state()->empty()) return;
    QPointF from = startPoint_;
    QPointF to = step.c;
    if (container_.read(canvasToolProvider) == CanvasTool::mask) {
        const std::shared_ptr<const SurfaceMap> map = surfaceMapOf(selected().resolved);
        const std::optional<QPointF> start = map ? map->toSurface(from) : std::nullopt;
        const std::optional<QPointF> now = map ? map->toSurface(to) : std::nullopt;
        if (!start || !now) return;
        from = *start;
        to = *now;
    }
    const QPointF delta = to - from;
    if (!(std::hypot(delta.x(), delta.y()) >= minHandle)) return;
    draft.updateLast(draft.state()->back().copyWith({.inHandle = -delta, .outHandle = delta}));
}

// A mask point or handle follows the pointer on the output, whatever the layer's warp.
void MappingCanvas::dragMaskPoint(const Step& step) {
    const Selected layer = selected();
    const std::shared_ptr<const SurfaceMap> map = surfaceMapOf(layer.resolved);
    if (!layer.base || !layer.base->mask || !map || dragIndex_ < 0 ||
        static_cast<std::size_t>(dragIndex_) >= layer.base->mask->vertices.size())
        return;
    const Vertex& point = layer.base->mask->vertices[static_cast<std::size_t>(dragIndex_)];
    const auto moved = [&](const QPointF& surface) -> std::optional<QPointF> {
        const std::optional<QPointF> out = map->toOutput(surface);
        return out ? map->toSurface(*out + step.dN) : std::nullopt;
    };
    if (target_ == DragTarget::maskVertex) {
        if (const std::optional<QPointF> p = moved(point.p)) setMaskVertex(*layer.base, dragIndex_, point.copyWith({.p = *p}));
        return;
    }
    const bool outgoing = target_ == DragTarget::maskHandleOut;
    const std::optional<QPointF>& handle = outgoing ? point.outHandle : point.inHandle;
    if (!handle) return;
    if (const std::optional<QPointF> end = moved(point.p + *handle))
        setMaskVertex(*layer.base, dragIndex_, dragFormulas::withHandle(point, *end - point.p, outgoing));
}

// The band's moving corner is clamped, its starting corner is not.
void MappingCanvas::dragRubber(const Step& step) {
    rubber_ = QRectF(startPoint_, clampNormalized(step.c)).normalized();
    rebuildOverlay();
    redraw();
}

}  // namespace brivon
