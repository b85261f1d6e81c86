/*
 * Stacks the toolbar over the palette and the canvas body, and gives the toolbar's zoom a pivot
 * function that asks the body for its size at each call.
 */
#include "CanvasArea.h"

#include "CanvasBody.h"
#include "editor/canvas/ToolPalette.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace brivon {

CanvasArea::CanvasArea(state::Container& container, CanvasToolbar::Setup setup, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("canvasArea"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The toolbar is built before the body, so an early call of the pivot function must find null
    // here, not an uninitialised pointer.
    body_ = nullptr;
    setup.zoomPivot = [this] {
        if (!body_) return QPointF(400, 300);
        const QRect view = body_->canvasRect();
        return view.isEmpty() ? QPointF(400, 300) : QPointF(view.width() / 2.0, view.height() / 2.0);
    };
    toolbar_ = new CanvasToolbar(container, std::move(setup), this);
    column->addWidget(toolbar_);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    palette_ = new ToolPalette(container, this);
    body_ = new CanvasBody(container, this);
    row->addWidget(palette_, 0, Qt::AlignTop);
    row->addWidget(body_, 1);
    column->addLayout(row, 1);
}

CanvasArea::~CanvasArea() = default;

}  // namespace brivon
