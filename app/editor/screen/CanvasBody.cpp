/*
 * Places the mapping canvas and its rulers by hand, without a layout, and keeps the rulers in step
 * with the view. A resize or a switch of the rulers setting runs place, which ends in
 * refreshRulers; a change of the edited scene or of the canvas transform needs refreshRulers
 * alone.
 */
#include "CanvasBody.h"

#include "show/CanvasTransform.h"
#include "show/DerivedScenes.h"
#include "show/ViewSettingsNotifier.h"
#include "editor/canvas/MappingCanvas.h"
#include "editor/canvas/Ruler.h"
#include "state/Container.h"

#include <QResizeEvent>

namespace brivon {

CanvasBody::CanvasBody(state::Container& container, QWidget* parent) : QWidget(parent), container_(container) {
    canvas_ = new MappingCanvas(container_, this);
    corner_ = new QWidget(this);
    corner_->setAutoFillBackground(true);
    corner_->setStyleSheet(QStringLiteral("background-color: #111114;"));
    top_ = new Ruler(true, this);
    left_ = new Ruler(false, this);
    rulers_ = container_.read(viewSettingsProvider).rulers;

    subscriptions_.push_back(container_.listen(viewSettingsProvider, [this](const ViewSettings& settings) {
        if (settings.rulers == rulers_) return;
        rulers_ = settings.rulers;
        place();
    }));
    subscriptions_.push_back(container_.listen(editorSceneProvider, [this](const auto&) { refreshRulers(); }));
    transformConnection_ = connect(container_.read(canvasTransformProvider).get(), &CanvasTransform::changed, this,
                                   &CanvasBody::refreshRulers);
    place();
}

CanvasBody::~CanvasBody() = default;

QRect CanvasBody::canvasRect() const {
    // The cast reaches QWidget's geometry, because MappingCanvas has a geometry() of its own that
    // returns a CanvasGeometry.
    return static_cast<const QWidget*>(canvas_)->geometry();
}

void CanvasBody::resizeEvent(QResizeEvent*) {
    place();
}

void CanvasBody::place() {
    const QRect space = rect().adjusted(insetLeft, 0, -insetRight, -insetBottom);
    // A body of 424 by 308 leaves a space of 400 by 300 at (8, 0). With rulers the canvas gets 378
    // by 278 at (30, 22); without them it fills the space.
    const int r = rulers_ ? rulerBand : 0;
    corner_->setVisible(rulers_);
    top_->setVisible(rulers_);
    left_->setVisible(rulers_);
    if (rulers_) {
        corner_->setGeometry(space.x(), space.y(), r, r);
        top_->setGeometry(space.x() + r, space.y(), std::max(0, space.width() - r), r);
        left_->setGeometry(space.x(), space.y() + r, r, std::max(0, space.height() - r));
    }
    canvas_->setGeometry(space.x() + r, space.y() + r, std::max(0, space.width() - r), std::max(0, space.height() - r));
    // Must follow the canvas's new geometry, since the rulers' scale is computed from it.
    refreshRulers();
}

void CanvasBody::refreshRulers() {
    if (!rulers_) return;
    const QSizeF resolution = container_.read(editorSceneProvider)->outputs.front()->resolution;
    const CanvasGeometry geometry = canvas_->geometry();
    const QMatrix4x4 matrix = Ruler::matrixFor(geometry, QPointF());
    top_->setInput(resolution.width(), geometry.canvasSize().width(), matrix);
    left_->setInput(resolution.height(), geometry.canvasSize().height(), matrix);
}

}  // namespace brivon
