/*
 * Shows one ruler from a cached pixmap that RulerPainter draws. New input, a resize or a change of
 * style, palette or font empties the pixmap, and the next paint event renders it again; a changed
 * pixel ratio is noticed while painting.
 */
#include "Ruler.h"

#include "CanvasGeometry.h"
#include "show/CanvasTransform.h"

#include <QEvent>
#include <QPainter>

namespace brivon {

Ruler::Ruler(bool horizontal, QWidget* parent) : QWidget(parent) {
    input_.horizontal = horizontal;
    const int thickness = static_cast<int>(RulerPainter::thickness);
    if (horizontal)
        setFixedHeight(thickness);
    else
        setFixedWidth(thickness);
    // Each paint covers the whole widget, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Ruler::setInput(double outputExtent, double canvasExtent, const QMatrix4x4& matrix) {
    RulerPainter::Input next{input_.horizontal, outputExtent, canvasExtent, matrix};
    if (!RulerPainter(next).shouldRepaint(RulerPainter(input_))) return;
    input_ = std::move(next);
    picture_ = {};
    update();
}

QMatrix4x4 Ruler::matrixFor(const CanvasGeometry& geometry, const QPointF& rulerOrigin) {
    const double zoom = geometry.zoom();
    const QPointF origin = geometry.toLocal(QPointF(0, 0)) - rulerOrigin;
    QMatrix4x4 matrix;
    // Translating before scaling keeps the offset in ruler pixels: an origin at 50 in the view and
    // a ruler starting at 10 give 40, whatever the zoom.
    matrix.translate(static_cast<float>(origin.x()), static_cast<float>(origin.y()));
    matrix.scale(static_cast<float>(zoom));
    return matrix;
}

void Ruler::paintEvent(QPaintEvent*) {
    // A ruler laid out to no size has nothing to paint, and a picture of no size takes no painter.
    if (size().isEmpty()) return;
    const qreal ratio = devicePixelRatioF();
    if (picture_.isNull() || picture_.devicePixelRatio() != ratio) {
        // Sized in device pixels: 22 pixels at a ratio of 1.5 take 33. The ratio set next lets the
        // painter work in widget pixels.
        picture_ = QPixmap(size() * ratio);
        picture_.setDevicePixelRatio(ratio);
        QPainter painter(&picture_);
        RulerPainter(input_).paint(painter, size());
    }
    QPainter(this).drawPixmap(0, 0, picture_);
}

void Ruler::resizeEvent(QResizeEvent*) {
    picture_ = {};
}

void Ruler::changeEvent(QEvent* event) {
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::FontChange)
        picture_ = {};
    QWidget::changeEvent(event);
}

}  // namespace brivon
