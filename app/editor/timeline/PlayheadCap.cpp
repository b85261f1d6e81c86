/*
 * Draws a triangle pointing down in the middle of a larger grab area and passes on each horizontal
 * drag step. It does not move itself: the receiver of the steps decides where the playhead goes.
 */
#include "PlayheadCap.h"

#include "PointerGesture.h"

#include <QPainter>

namespace brivon {

namespace {

constexpr double capWidth = 14;
constexpr double capHeight = 10;

}  // namespace

PlayheadCap::PlayheadCap(std::function<void(double dx)> dragged, QWidget* parent) : QWidget(parent) {
    setFixedSize(hitWidth, hitHeight);
    setCursor(Qt::SizeHorCursor);
    new PointerGesture(this, {.dragUpdate = [dragged = std::move(dragged)](double dx, QPoint) { dragged(dx); }});
}

void PlayheadCap::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The triangle's top edge runs from (9, 7) to (23, 7) and its tip is at (16, 17).
    const QPointF origin((hitWidth - capWidth) / 2, (hitHeight - capHeight) / 2);
    const QPointF triangle[] = {origin, origin + QPointF(capWidth, 0), origin + QPointF(capWidth / 2, capHeight)};
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    painter.drawPolygon(triangle, 3);
}

}  // namespace brivon
