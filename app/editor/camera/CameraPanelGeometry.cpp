/*
 * Turns the panel state, the frame size and the screen size into the panel's size and position,
 * keeping nothing between calls. rect() builds on size(), so a new frame aspect also shifts a
 * bottom-pinned panel.
 */
#include "CameraPanelGeometry.h"

#include <algorithm>

namespace brivon::cameraPanelGeometry {

QSizeF size(const CameraPanelState& state, const QSize& frame) {
    const double width = state.large ? largeWidth : smallWidth;
    // A 1920 x 1080 frame in the small panel gives 280 * 9 / 16 = 157.5, and with the toolbar
    // 197.5 high.
    const double aspect = frame.width() > 0 && frame.height() > 0 ? double(frame.width()) / frame.height() : 4.0 / 3.0;
    return {width, width / aspect + toolbarHeight};
}

QRectF rect(const CameraPanelState& state, const QSize& frame, const QSizeF& screen) {
    const QSizeF panel = size(state, frame);
    QPointF at;
    if (state.offset) {
        at = *state.offset;
    } else {
        at.setX(state.corner.x() < 0 ? margin : screen.width() - panel.width() - margin);
        at.setY(state.corner.y() < 0 ? topInset : screen.height() - panel.height() - margin - bottomInset);
    }
    // std::clamp needs its bounds in order, so the upper one stops at 0 when the panel is larger
    // than the screen.
    at.setX(std::clamp(at.x(), 0.0, std::max(0.0, screen.width() - panel.width())));
    at.setY(std::clamp(at.y(), 0.0, std::max(0.0, screen.height() - panel.height())));
    return {at, panel};
}

QPoint nearestCorner(const QRectF& panel, const QSizeF& screen) {
    const QPointF centre = panel.center();
    return {centre.x() > screen.width() / 2 ? 1 : -1, centre.y() > screen.height() / 2 ? 1 : -1};
}

}  // namespace brivon::cameraPanelGeometry
