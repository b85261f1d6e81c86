// The canvas's pointer input: events into the gesture recognizer, and what each gesture does.
#include "MappingCanvas.h"

#include "show/CanvasToolNotifier.h"
#include "show/CanvasToolProviders.h"
#include "show/DraftNotifier.h"
#include "TransformCommands.h"
#include "analytics/Analytics.h"
#include "show/CanvasTransform.h"
#include "show/DerivedScenes.h"
#include "show/SceneNotifier.h"
#include "show/SelectionNotifier.h"
#include "model/Geometry.h"

#include <QLineF>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QTouchEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brivon {

namespace {

// The mouse is pointer 0; touch points keep their own ids above it.
constexpr int mousePointer = 0;
constexpr int touchPointers = 1;

// One notch of a mouse wheel (120 eighths of a degree) zooms by this factor.
constexpr double wheelZoomPerNotch = 1.2;
// One notch pans by this many pixels.
constexpr double wheelPanPerNotch = 60;

// A drag that travelled no farther was not a use of what it picked.
constexpr double movedPixels = 3;

QMatrix4x4 translation(const QPointF& by) {
    QMatrix4x4 m;
    m.translate(static_cast<float>(by.x()), static_cast<float>(by.y()));
    return m;
}

// The matrix that zooms by `factor` about the view-local point q.
QMatrix4x4 zoomAbout(const QPointF& q, double factor) {
    QMatrix4x4 m = translation(q);
    m.scale(static_cast<float>(factor), static_cast<float>(factor));
    return m * translation(-q);
}

}  // namespace

// Input events.

void MappingCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        gestures_.pointerDown(mousePointer, event->position());
    else if (event->button() == Qt::RightButton)
        gestures_.secondaryDown(event->position(), event->globalPosition());
    scheduleGestureTimer();
    event->accept();
}

void MappingCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click comes as this event instead of a press.
    mousePressEvent(event);
}

void MappingCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) gestures_.pointerMove(mousePointer, event->position());
    scheduleGestureTimer();
    event->accept();
}

void MappingCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) gestures_.pointerUp(mousePointer, event->position());
    scheduleGestureTimer();
    event->accept();
}

bool MappingCanvas::touchEvent(QTouchEvent* event) {
    if (event->type() == QEvent::TouchCancel) {
        gestures_.cancel();
        return true;
    }
    for (const QEventPoint& point : event->points()) {
        const int id = touchPointers + point.id();
        switch (point.state()) {
        case QEventPoint::Pressed: gestures_.pointerDown(id, point.position(), GestureRecognizer::Device::touch); break;
        case QEventPoint::Updated: gestures_.pointerMove(id, point.position()); break;
        case QEventPoint::Released: gestures_.pointerUp(id, point.position()); break;
        default: break;
        }
    }
    scheduleGestureTimer();
    event->accept();
    return true;
}

bool MappingCanvas::nativeGestureEvent(QNativeGestureEvent* event) {
    const QPointF at = event->position();
    switch (event->gestureType()) {
    case Qt::BeginNativeGesture: gestures_.nativeBegin(at); break;
    case Qt::ZoomNativeGesture: gestures_.nativeZoom(at, event->value()); break;
    // Degrees, counter-clockwise positive.
    case Qt::RotateNativeGesture: gestures_.nativeRotate(at, -event->value() * std::numbers::pi / 180); break;
    case Qt::EndNativeGesture: gestures_.nativeEnd(); break;
    default: return false;
    }
    event->accept();
    return true;
}

bool MappingCanvas::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: return touchEvent(static_cast<QTouchEvent*>(event));
    case QEvent::NativeGesture:
        if (nativeGestureEvent(static_cast<QNativeGestureEvent*>(event))) return true;
        break;
    default: break;
    }
    return QWidget::event(event);
}

// A mouse has no pinch: Ctrl and the wheel zoom about the pointer, the wheel alone pans.
void MappingCanvas::wheelEvent(QWheelEvent* event) {
    const QPoint angle = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier) {
        const double notches = angle.y() / 120.0;
        const QMatrix4x4 current = viewMatrix();
        const double z0 = canvasZoomOf(current);
        if (notches == 0 || !(z0 > 0)) return;
        const double z1 = std::clamp(z0 * std::pow(wheelZoomPerNotch, notches), minZoom, maxZoom);
        setViewMatrix(zoomAbout(event->position(), z1 / z0) * current);
    } else {
        QPointF step = event->pixelDelta().isNull() ? QPointF(angle) / 120.0 * wheelPanPerNotch : QPointF(event->pixelDelta());
        if ((event->modifiers() & Qt::ShiftModifier) && step.x() == 0) step = QPointF(step.y(), 0);
        setViewMatrix(translation(step) * viewMatrix());
    }
    event->accept();
}

void MappingCanvas::scheduleGestureTimer() {
    const std::optional<qint64> deadline = gestures_.nextDeadline();
    if (!deadline) {
        gestureTimer_.stop();
        return;
    }
    gestureTimer_.start(static_cast<int>(std::max<qint64>(0, *deadline - clock_.elapsed())));
}

// Gestures.

void MappingCanvas::onScaleStart(const QPointF& focal, int pointers) {
    gestureStartMs_ = clock_.elapsed();
    startFocal_ = lastFocal_ = focal;
    startMatrix_ = viewMatrix();
    target_ = DragTarget::pan;
    // Outside the normal mode every gesture pans or zooms the view.
    if (!normalMode()) return;
    const QPointF p = geometry().toNormalized(focal);
    if (pointers >= 2) {
        startPinch(p);
        return;
    }
    startPoint_ = p;
    switch (container_.read(canvasToolProvider)) {
    case CanvasTool::select: startSelect(p); break;
    case CanvasTool::rotate: startRotateTool(p); break;
    case CanvasTool::shape:
        target_ = DragTarget::rubber;
        rubber_ = QRectF(p, QSizeF(0, 0));
        rebuildOverlay();
        redraw();
        break;
    case CanvasTool::pen: startPen(p); break;
    case CanvasTool::mask: startMask(p); break;
    case CanvasTool::hand:
    case CanvasTool::text: break;
    }
    refreshRotateHint();
}

// Two fingers on the selected layer (or close around it) transform it; anywhere else they zoom
// the view. Neither changes the selection.
void MappingCanvas::startPinch(const QPointF& p) {
    if (container_.read(canvasToolProvider) != CanvasTool::select) return;
    const QuadMappingPtr layer = selected().resolved;
    if (!layer || layer->locked || !picker().hitsSelected(*layer, p)) return;
    dragId_ = layer->id;
    pinchShape_ = layer->shape;
    pinchAnchor_ = p;
    target_ = DragTarget::pinch;
}

void MappingCanvas::startSelect(const QPointF& p) {
    const CanvasPick pick = picker().startSelect(p);
    target_ = pick.target;
    dragIndex_ = pick.index;
    dragId_ = pick.dragId;
    startShape_ = pick.startShape;
    if (pick.target == DragTarget::rotate) {
        pivot_ = pick.pivot;
        rotation_ = 0;
    }
    applyEffect(pick.effect);
}

// The selected layer, or without one the top-most layer at the press, is rotated by a drag
// anywhere on the canvas; a locked one is left alone.
void MappingCanvas::startRotateTool(const QPointF& p) {
    QuadMappingPtr layer = selected().resolved;
    if (!layer) layer = container_.read(editorResolvedProvider)->hitTest(p);
    if (!layer || layer->locked) return;
    container_.notifier(selectionProvider).select(layer->id);
    dragId_ = layer->id;
    pivot_ = centroid(layer->shape->points());
    rotation_ = 0;
    target_ = DragTarget::rotate;
}

// A drag always adds a point, also near the first one: only a tap closes the outline.
void MappingCanvas::startPen(const QPointF& p) {
    container_.notifier(draftProvider).add(Vertex{clampNormalized(p)});
    target_ = DragTarget::draw;
}

void MappingCanvas::onScaleUpdate(const GestureRecognizer::ScaleUpdate& update) {
    if (update.pointers >= 2) {
        if (target_ == DragTarget::pinch)
            updatePinch(update);
        else
            updateViewZoom(update);
        return;
    }
    const QPointF q = update.focal;
    const QPointF d = q - lastFocal_;
    lastFocal_ = q;
    const CanvasGeometry view = geometry();
    const QSizeF size = view.canvasSize();
    const double z = view.zoom();
    const Step step{d, QPointF(d.x() / z / size.width(), d.y() / z / size.height()), view.toNormalized(q)};
    switch (target_) {
    case DragTarget::vertex: dragVertex(step); break;
    case DragTarget::edge: dragEdge(step); break;
    case DragTarget::handleIn:
    case DragTarget::handleOut: dragHandle(step); break;
    case DragTarget::mapping:
        if (dragId_) container_.notifier(sceneProvider).translate(*dragId_, step.dN);
        break;
    case DragTarget::rotate: dragRotate(step); break;
    case DragTarget::meshPoint:
        if (dragId_) container_.notifier(sceneProvider).moveMeshPointBy(*dragId_, dragIndex_, step.dN);
        break;
    case DragTarget::draw: dragDraw(step); break;
    case DragTarget::maskVertex:
    case DragTarget::maskHandleIn:
    case DragTarget::maskHandleOut: dragMaskPoint(step); break;
    case DragTarget::rubber: dragRubber(step); break;
    case DragTarget::pan: setViewMatrix(translation(d) * viewMatrix()); break;
    case DragTarget::pinch:
    case DragTarget::none: break;
    }
}

// The view zooms about the current focal point and follows its travel since the start, both
// worked out afresh from the start matrix.
void MappingCanvas::updateViewZoom(const GestureRecognizer::ScaleUpdate& update) {
    const QPointF q = update.focal;
    const double z0 = canvasZoomOf(startMatrix_);
    target_ = DragTarget::pan;
    if (!(z0 > 0)) return;
    const double z1 = std::clamp(update.scale * z0, minZoom, maxZoom);
    setViewMatrix(translation(q - startFocal_) * zoomAbout(q, z1 / z0) * startMatrix_);
}

void MappingCanvas::onScaleEnd() {
    trackUse();
    if (target_ == DragTarget::rubber && rubber_) {
        QRectF band = rubber_->normalized();
        rubber_.reset();
        // A thin band is taken for a tap at its centre.
        if (band.width() < minBand || band.height() < minBand) band = droppedShapeAt(band.center());
        createShape(band);
        rebuildOverlay();
        redraw();
    }
    if (target_ == DragTarget::rotate) rotation_ = 0;
    pinchShape_.reset();
    startShape_.reset();
    target_ = DragTarget::none;
    refreshRotateHint();
}

// "use." and the drag's kind, with its duration; drags that hardly moved send nothing, except
// those whose start already did something (a pinch, a drawn point, a band).
void MappingCanvas::trackUse() {
    const bool moved = QLineF(startFocal_, lastFocal_).length() > movedPixels;
    QString kind;
    switch (target_) {
    case DragTarget::vertex:
    case DragTarget::edge:
        if (moved) kind = transformModeName(container_.read(transformModeProvider));
        break;
    case DragTarget::mapping:
        if (moved) kind = QStringLiteral("move");
        break;
    case DragTarget::rotate:
        if (moved) kind = QStringLiteral("rotate");
        break;
    case DragTarget::pinch: kind = QStringLiteral("pinch"); break;
    case DragTarget::meshPoint:
        if (moved) kind = QStringLiteral("mesh");
        break;
    case DragTarget::handleIn:
    case DragTarget::handleOut:
        if (moved) kind = QStringLiteral("bezier");
        break;
    case DragTarget::draw:
        kind = container_.read(canvasToolProvider) == CanvasTool::mask ? QStringLiteral("mask_draw") : QStringLiteral("pen");
        break;
    case DragTarget::rubber: kind = QStringLiteral("shape"); break;
    case DragTarget::maskVertex:
    case DragTarget::maskHandleIn:
    case DragTarget::maskHandleOut:
        if (moved) kind = QStringLiteral("mask_edit");
        break;
    case DragTarget::pan:
    case DragTarget::none: break;
    }
    if (kind.isEmpty()) return;
    const qint64 ms = clock_.elapsed() - gestureStartMs_;
    container_.read(analyticsProvider)->track(QStringLiteral("use.") + kind, {{QStringLiteral("ms"), ms}});
}

void MappingCanvas::onSecondaryTap(const QPointF& local, const QPointF& global) {
    if (container_.read(canvasToolProvider) != CanvasTool::select) return;
    const QuadMappingPtr hit = container_.read(editorResolvedProvider)->hitTest(geometry().toNormalized(local));
    if (!hit) return;
    container_.notifier(selectionProvider).select(hit->id);
    if (!hit->locked) TransformCommands(container_).showMenu(this, global.toPoint());
}

}  // namespace brivon
