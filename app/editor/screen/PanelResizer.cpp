/*
 * Turns a left-button drag on a thin bar into a stream of movements along one axis. A press stores
 * the pointer position, each move reports the difference and stores the new position, and a
 * release ends the drag. The receiver does the resizing; the bar only reports and repaints itself.
 */
#include "PanelResizer.h"

#include "theme/BrivonColors.h"

#include <QMouseEvent>
#include <QPainter>

namespace brivon {

PanelResizer::PanelResizer(Qt::Orientation barOrientation, std::function<void(double)> onDrag, QWidget* parent)
    : QWidget(parent),
      orientation_(barOrientation),
      onDrag_(std::move(onDrag)),
      quiet_(QColor::fromRgba(brivonColors::outlineVariant)),
      highlight_(QColor::fromRgba(brivonColors::primary)) {
    setAttribute(Qt::WA_Hover);
    if (orientation_ == Qt::Vertical) {
        setFixedWidth(thickness);
        setCursor(Qt::SplitHCursor);
    } else {
        setFixedHeight(thickness);
        setCursor(Qt::SplitVCursor);
    }
}

// Takes global positions because the bar itself moves as the areas beside it are resized;
// positions relative to the bar would shift with it and distort the movement.
double PanelResizer::along(const QPointF& global) const {
    return orientation_ == Qt::Vertical ? global.x() : global.y();
}

void PanelResizer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A drag keeps the bar lit even when the pointer runs ahead and leaves it.
    const bool lit = hovered_ || dragging_;
    QColor bar = lit ? highlight_ : QColor::fromRgba(brivonColors::surfaceLow);
    if (lit) bar.setAlphaF(0.25);
    painter.fillRect(rect(), bar);
    const QSizeF grip = orientation_ == Qt::Vertical ? QSizeF(gripThickness, gripLength) : QSizeF(gripLength, gripThickness);
    QRectF box(QPointF(), grip);
    box.moveCenter(QRectF(rect()).center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(lit ? highlight_ : quiet_);
    painter.drawRoundedRect(box, 1, 1);
}

void PanelResizer::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void PanelResizer::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

void PanelResizer::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    dragging_ = true;
    last_ = along(event->globalPosition());
    update();
}

void PanelResizer::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return QWidget::mouseMoveEvent(event);
    const double now = along(event->globalPosition());
    // Pressed at 500 and moved to 503, then 501, the bar reports 3 and then −2, which add up to
    // the whole movement of 1.
    const double moved = now - last_;
    last_ = now;
    // Movement purely across the bar's axis gives 0 and is not reported.
    if (moved != 0 && onDrag_) onDrag_(moved);
}

void PanelResizer::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragging_) return QWidget::mouseReleaseEvent(event);
    dragging_ = false;
    update();
}

}  // namespace brivon
