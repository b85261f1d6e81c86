#include "BusySpinner.h"

#include <QPainter>

namespace brivon {

namespace {

constexpr int frameMs = 33;
// Degrees turned per frame: about one turn a second.
constexpr int step = 12;
constexpr double stroke = 3;

}  // namespace

BusySpinner::BusySpinner(int diameter, QWidget* parent) : QWidget(parent) {
    setFixedSize(diameter, diameter);
    timer_.setInterval(frameMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + step) % 360;
        update();
    });
}

void BusySpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color_, stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const QRectF ring = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    // Qt counts angles anticlockwise in sixteenths of a degree.
    painter.drawArc(ring, -angle_ * 16, 270 * 16);
}

void BusySpinner::showEvent(QShowEvent*) {
    timer_.start();
}

void BusySpinner::hideEvent(QHideEvent*) {
    timer_.stop();
}

}  // namespace brivon
