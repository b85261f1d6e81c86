// Taps, double taps and long presses, and the tools that create: shape, pen, mask and text.
#include "MappingCanvas.h"

#include "show/CanvasToolNotifier.h"
#include "show/CanvasToolProviders.h"
#include "show/DraftNotifier.h"
#include "TextToolPrompt.h"
#include "VertexMenu.h"
#include "show/DerivedScenes.h"
#include "show/OutputModeNotifier.h"
#include "show/PropertiesRequest.h"
#include "show/SceneNotifier.h"
#include "show/SelectionNotifier.h"
#include "widgets/DialogHome.h"
#include "l10n/L10n.h"
#include "model/TextPaint.h"

namespace brivon {

namespace {

// A new text layer's box: 0.5 high and 0.28125 of the height wide in output pixels (16:9 on a
// 16:9 output).
constexpr double textHeight = 0.5;
constexpr double textWidthPerAspect = 0.5 * 0.5625;

std::vector<QPointF> cornersOf(const QRectF& rect) {
    return {rect.topLeft(), rect.topRight(), rect.bottomRight(), rect.bottomLeft()};
}

bool takesCurves(ShapeKind kind) {
    return kind == ShapeKind::triangle || kind == ShapeKind::polygon;
}

}  // namespace

QRectF MappingCanvas::droppedShapeAt(const QPointF& centre) {
    return {centre - QPointF(droppedShape / 2, droppedShape / 2), QSizeF(droppedShape, droppedShape)};
}

void MappingCanvas::onTapUp(const QPointF& position, CanvasTool tool) {
    if (!normalMode()) return;
    const QPointF p = geometry().toNormalized(position);
    switch (tool) {
    case CanvasTool::select: applyEffect(picker().tapSelect(p)); break;
    case CanvasTool::rotate:
        if (const QuadMappingPtr hit = container_.read(editorResolvedProvider)->hitTest(p))
            container_.notifier(selectionProvider).select(hit->id);
        break;
    case CanvasTool::shape: createShape(droppedShapeAt(clampNormalized(p))); break;
    case CanvasTool::pen: tapPen(p); break;
    case CanvasTool::text: createText(p); break;
    case CanvasTool::mask: tapMask(p); break;
    case CanvasTool::hand: break;
    }
}

// A tap on the first point of three or more closes the outline; any other tap adds a point.
void MappingCanvas::tapPen(const QPointF& p) {
    const Draft draft = container_.read(draftProvider);
    if (draft->size() >= 3 && geometry().near(draft->front().p, p)) {
        finishDraft();
        return;
    }
    container_.notifier(draftProvider).add(Vertex{clampNormalized(p)});
}

// Draws the selected layer's mask in its surface; a layer that has a mask ignores taps.
void MappingCanvas::tapMask(const QPointF& p) {
    const Selected layer = selected();
    const std::shared_ptr<const SurfaceMap> map = surfaceMapOf(layer.resolved);
    if (!layer.base || !map || layer.base->mask) return;
    const Draft draft = container_.read(draftProvider);
    if (draft->size() >= 3) {
        const std::optional<QPointF> first = map->toOutput(draft->front().p);
        if (first && geometry().near(*first, p)) {
            finishDraft();
            return;
        }
    }
    if (const std::optional<QPointF> point = map->toSurface(p))
        container_.notifier(draftProvider).add(Vertex{*point}, layer.base->id);
}

// A press of the mask tool: a new point of a mask being drawn, or the handle or point of the
// existing mask under it; on nothing the drag pans.
void MappingCanvas::startMask(const QPointF& p) {
    const Selected layer = selected();
    const std::shared_ptr<const SurfaceMap> map = surfaceMapOf(layer.resolved);
    if (!layer.base || !map) return;
    dragId_ = layer.base->id;
    if (!layer.base->mask) {
        if (const std::optional<QPointF> point = map->toSurface(p)) {
            container_.notifier(draftProvider).add(Vertex{*point}, layer.base->id);
            target_ = DragTarget::draw;
        }
        return;
    }
    const CanvasGeometry view = geometry();
    const auto near = [&](const QPointF& surface) {
        const std::optional<QPointF> at = map->toOutput(surface);
        return at && view.near(*at, p);
    };
    const std::vector<Vertex>& points = layer.base->mask->vertices;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Vertex& v = points[i];
        if (v.outHandle && near(v.p + *v.outHandle)) target_ = DragTarget::maskHandleOut;
        else if (v.inHandle && near(v.p + *v.inHandle)) target_ = DragTarget::maskHandleIn;
        else continue;
        dragIndex_ = static_cast<int>(i);
        return;
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!near(points[i].p)) continue;
        target_ = DragTarget::maskVertex;
        dragIndex_ = static_cast<int>(i);
        return;
    }
}

void MappingCanvas::onDoubleTapDown(const QPointF& position) {
    if (!normalMode()) return;
    const CanvasTool tool = container_.read(canvasToolProvider);
    const CanvasGeometry view = geometry();
    const QPointF p = view.toNormalized(position);
    if (tool == CanvasTool::mask) {
        insertMaskPoint(p);
        return;
    }
    if (tool != CanvasTool::select) return;
    const Selected layer = selected();
    if (layer.base && layer.resolved && takesCurves(layer.resolved->shape->kind)) {
        const Shape::EdgeDistance edge = layer.resolved->shape->nearestEdge(p);
        if (edge.distance <= view.pickRadius().width()) {
            container_.notifier(sceneProvider).insertVertex(layer.base->id, edge.index, p);
            return;
        }
    }
    if (const QuadMappingPtr hit = container_.read(editorResolvedProvider)->hitTest(p)) {
        container_.notifier(selectionProvider).select(hit->id);
        container_.notifier(propertiesRequestProvider).request();
    }
}

// A point on the mask's outline as the output shows it, within the horizontal pick radius.
void MappingCanvas::insertMaskPoint(const QPointF& p) {
    const Selected layer = selected();
    const std::shared_ptr<const SurfaceMap> map = surfaceMapOf(layer.resolved);
    if (!layer.base || !layer.base->mask || !map) return;
    std::vector<Vertex> outline;
    for (const Vertex& v : layer.base->mask->vertices) {
        const std::optional<QPointF> at = map->toOutput(v.p);
        if (!at) return;
        outline.push_back(v.copyWith({.p = *at}));
    }
    const Shape::EdgeDistance edge = Shape::make({.kind = ShapeKind::polygon, .vertices = outline})->nearestEdge(p);
    const std::optional<QPointF> point = map->toSurface(p);
    if (!(edge.distance <= geometry().pickRadius().width()) || !point) return;
    std::vector<Vertex> points = layer.base->mask->vertices;
    points.insert(points.begin() + edge.index + 1, Vertex{*point});
    container_.notifier(sceneProvider).setMask(layer.base->id, layer.base->mask->copyWith({.vertices = std::move(points)}));
}

// The menu of the vertex or mask point under a long press. What it acts on is read now: the
// layer as stored, the point's index and its neighbours.
void MappingCanvas::onLongPressStart(const QPointF& position) {
    if (!normalMode()) return;
    const QPointF p = geometry().toNormalized(position);
    const Selected layer = selected();
    const QuadMappingPtr base = layer.base;
    if (!base) return;
    const CanvasTool tool = container_.read(canvasToolProvider);
    const std::shared_ptr<const SurfaceMap> map = surfaceMapOf(layer.resolved);
    std::vector<Vertex> points;
    std::vector<QPointF> shown;
    const bool mask = tool == CanvasTool::mask;
    if (tool == CanvasTool::select && takesCurves(base->shape->kind) && layer.resolved) {
        points = layer.resolved->shape->vertices;
        for (const Vertex& v : points) shown.push_back(v.p);
    } else if (mask && base->mask && map) {
        points = base->mask->vertices;
        for (const Vertex& v : points) {
            const std::optional<QPointF> at = map->toOutput(v.p);
            shown.push_back(at.value_or(QPointF(qQNaN(), qQNaN())));
        }
    } else {
        return;
    }
    const CanvasGeometry view = geometry();
    const auto found = std::find_if(shown.begin(), shown.end(), [&](const QPointF& at) { return view.near(at, p); });
    if (found == shown.end()) return;
    const std::size_t i = static_cast<std::size_t>(found - shown.begin());
    std::vector<QPointF> positions;
    for (const Vertex& v : points) positions.push_back(v.p);
    VertexMenu::show(this, mapToGlobal(position.toPoint()), points[i], points.size(),
                     [this, base, i, mask, positions](VertexMenu::Choice choice) {
        if (!isVisible()) return;
        SceneNotifier& scene = container_.notifier(sceneProvider);
        const int index = static_cast<int>(i);
        if (mask) {
            if (!base->mask || i >= base->mask->vertices.size()) return;
            const Vertex& point = base->mask->vertices[i];
            switch (choice) {
            case VertexMenu::Choice::smooth: setMaskVertex(*base, index, VertexMenu::smoothed(point, positions, i)); break;
            case VertexMenu::Choice::corner: setMaskVertex(*base, index, point.copyWith({.clearHandles = true})); break;
            case VertexMenu::Choice::remove: {
                std::vector<Vertex> rest = base->mask->vertices;
                rest.erase(rest.begin() + index);
                scene.setMask(base->id, base->mask->copyWith({.vertices = std::move(rest)}));
                break;
            }
            }
            return;
        }
        if (i >= base->shape->vertices.size()) return;
        const Vertex& stored = base->shape->vertices[i];
        switch (choice) {
        case VertexMenu::Choice::smooth: scene.updateVertex(base->id, index, VertexMenu::smoothed(stored, positions, i)); break;
        case VertexMenu::Choice::corner: scene.updateVertex(base->id, index, stored.copyWith({.clearHandles = true})); break;
        case VertexMenu::Choice::remove: scene.removeVertex(base->id, index); break;
        }
    });
}

void MappingCanvas::createShape(const QRectF& rect) {
    ShapePtr shape;
    switch (container_.read(shapeToolKindProvider)) {
    case ShapeKind::ellipse: shape = Shape::ellipse(cornersOf(rect)); break;
    case ShapeKind::triangle: shape = Shape::defaultTriangle(rect); break;
    case ShapeKind::quad:
    case ShapeKind::polygon: shape = Shape::quad(cornersOf(rect)); break;
    }
    container_.notifier(sceneProvider).applyDrawnShape(shape);
    container_.notifier(canvasToolProvider).set(CanvasTool::select);
}

void MappingCanvas::setMaskVertex(const QuadMapping& layer, int i, const Vertex& point) {
    if (!layer.mask || i < 0 || static_cast<std::size_t>(i) >= layer.mask->vertices.size()) return;
    std::vector<Vertex> points = layer.mask->vertices;
    points[static_cast<std::size_t>(i)] = point;
    container_.notifier(sceneProvider)
        .setMask(layer.id, layer.mask->copyWith({.vertices = std::move(points)}), QStringLiteral("mask:%1:%2").arg(layer.id).arg(i));
}

// Asks for the text, then paints it on the selected blank layer or adds a text layer centred on
// the tap. The layer is checked again when the prompt closes: one that got a paint or a lock
// meanwhile (an undo, a station peer) is left alone and a new layer takes the text.
void MappingCanvas::createText(const QPointF& p) {
    if (QDialog* open = textPrompt()) {
        open->raise();
        return;
    }
    const std::optional<QString> selectedId = container_.read(selectionProvider);
    const bool blank = selectedId && container_.notifier(sceneProvider).isBlank(*selectedId);
    const QPointF centre = clampNormalized(p);
    // The prompt stands over the page, which outlives the canvas a relayout replaces: its answer
    // reaches the scene the page shows through the container, never through this canvas.
    auto* prompt = new TextToolPrompt(DialogHome::of(this));
    connect(prompt, &QDialog::finished, prompt, &QObject::deleteLater);
    state::Container& container = container_;
    connect(prompt, &QDialog::accepted, prompt, [&container, prompt, selectedId, blank, centre] {
        const std::optional<QString> text = prompt->entry();
        if (!text) return;
        const PaintSourcePtr paint = TextPaint::make({.text = *text});
        SceneNotifier& scene = container.notifier(sceneProvider);
        const QuadMappingPtr layer = selectedId ? container.read(sceneProvider)->mappingById(*selectedId) : nullptr;
        if (blank && layer && !layer->locked && scene.isBlank(layer->id)) {
            scene.setPaint(layer->id, paint);
        } else {
            const double width = container.read(editorSceneProvider)->aspectRatio() * textWidthPerAspect;
            const QRectF box(centre - QPointF(width / 2, textHeight / 2), QSizeF(width, textHeight));
            scene.addShape(Shape::quad(cornersOf(box)), container.read(l10nProvider)->paintNameText(), paint);
        }
        container.notifier(canvasToolProvider).set(CanvasTool::select);
    });
    prompt->open();
}

QDialog* MappingCanvas::textPrompt() {
    QWidget* home = DialogHome::of(this);
    if (!home) return nullptr;
    // A closed prompt waits for its deletion.
    for (TextToolPrompt* prompt : home->findChildren<TextToolPrompt*>(QString(), Qt::FindDirectChildrenOnly))
        if (prompt->isVisible()) return prompt;
    return nullptr;
}

void MappingCanvas::finishDraft() {
    const Draft draft = container_.read(draftProvider);
    if (draft->size() <= 2) return;
    SceneNotifier& scene = container_.notifier(sceneProvider);
    if (container_.read(canvasToolProvider) == CanvasTool::pen) {
        scene.applyDrawnShape(Shape::make({.kind = ShapeKind::polygon, .vertices = *draft}));
    } else {
        // The layer the mask was drawn on; it is still the selected one, or the draft would be gone.
        const std::optional<DraftOwner>& owner = container_.notifier(draftProvider).owner();
        std::optional<QString> id = owner ? owner->maskLayerId : std::nullopt;
        if (!id)
            if (const QuadMappingPtr base = selected().base) id = base->id;
        if (id) scene.setMask(*id, LayerMask::make({.vertices = *draft}));
    }
    cancelDraft();
}

void MappingCanvas::cancelDraft() {
    container_.notifier(draftProvider).clear();
    container_.notifier(canvasToolProvider).set(CanvasTool::select);
}

}  // namespace brivon
