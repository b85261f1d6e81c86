/*
 * Paints a checkable button as a track with a knob; QAbstractButton handles the clicks and the
 * state.
 */
#include "ToggleSwitch.h"

#include <QPainter>

namespace brivon {

namespace {

constexpr int switchTrackWidth = 40;
constexpr int switchTrackHeight = 22;
constexpr int knobInset = 3;

}  // namespace

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const {
    // Leaves 4 px free on each side of the track.
    return {switchTrackWidth + 8, switchTrackHeight + 8};
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.38);
    // Centred, so the track keeps its size in a larger widget.
    const QRectF track(QPointF((width() - switchTrackWidth) / 2.0, (height() - switchTrackHeight) / 2.0), QSizeF(switchTrackWidth, switchTrackHeight));
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? onColor_ : offColor_);
    painter.drawRoundedRect(track, switchTrackHeight / 2.0, switchTrackHeight / 2.0);
    const double knob = switchTrackHeight - 2 * knobInset;
    // At the hinted width of 48 the track runs from 4 to 44 and the knob is 16 wide, so it starts
    // at 7 when off and at 44 - 3 - 16 = 25 when on.
    const double x = isChecked() ? track.right() - knobInset - knob : track.left() + knobInset;
    painter.setBrush(QColor::fromRgba(isChecked() ? brivonColors::onPrimary : brivonColors::onSurface));
    painter.drawEllipse(QRectF(x, track.top() + knobInset, knob, knob));
}

}  // namespace brivon
