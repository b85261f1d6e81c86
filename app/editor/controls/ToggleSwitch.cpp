/*
 * Paints an on/off switch whose state and click handling come from QAbstractButton, so painting
 * only reads the checked flag.
 */
#include "ToggleSwitch.h"

#include <QPainter>

namespace brivon {

namespace {

constexpr int trackWidth = 40;
constexpr int trackHeight = 22;
constexpr int knobInset = 3;

}  // namespace

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const {
    // Leaves 4 pixels round the track, 48 × 30 in all.
    return {trackWidth + 8, trackHeight + 8};
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.38);
    // Centred, so a widget larger than its hint keeps the track's size.
    const QRectF track(QPointF((width() - trackWidth) / 2.0, (height() - trackHeight) / 2.0), QSizeF(trackWidth, trackHeight));
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? onColor_ : offColor_);
    painter.drawRoundedRect(track, trackHeight / 2.0, trackHeight / 2.0);
    // The knob is 22 − 2 · 3 = 16 across. In a widget 48 wide the track runs from 4 to 44, which
    // puts the knob's left edge at 7 when off and 25 when on.
    const double knob = trackHeight - 2 * knobInset;
    const double x = isChecked() ? track.right() - knobInset - knob : track.left() + knobInset;
    painter.setBrush(QColor::fromRgba(isChecked() ? brivonColors::onPrimary : brivonColors::onSurface));
    painter.drawEllipse(QRectF(x, track.top() + knobInset, knob, knob));
}

}  // namespace brivon
