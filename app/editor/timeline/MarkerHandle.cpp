/*
 * Sits over a marker on the ruler and turns a tap or a long press into a call with the marker held
 * at that moment. display() must come first, since until then the handlers would pass a null
 * marker.
 */
#include "MarkerHandle.h"

#include "PointerGesture.h"
#include "TimelineRuler.h"
#include "TimelineTime.h"

#include <cmath>

namespace brivon {

MarkerHandle::MarkerHandle(std::function<void(const MarkerPtr&)> seek, std::function<void(const MarkerPtr&)> edit,
                           QWidget* parent)
    : QWidget(parent) {
    setFixedSize(handleWidth, TimelineRuler::rulerHeight);
    setCursor(Qt::PointingHandCursor);
    new PointerGesture(this, {.tap = [this, seek = std::move(seek)](QPoint) { seek(marker_); },
                              .longPress = [this, edit = std::move(edit)](QPoint) { edit(marker_); }});
}

void MarkerHandle::display(MarkerPtr marker, double pxPerSecond) {
    marker_ = std::move(marker);
    setToolTip(marker_->name);
    // Centres the grip on the marker: a marker at pixel 100 puts the left edge at 92.
    move(timelineTime::pixel(timelineTime::x(marker_->time, pxPerSecond)) - handleWidth / 2, 0);
}

}  // namespace brivon
