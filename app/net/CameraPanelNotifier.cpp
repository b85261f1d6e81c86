/*
 * Changes the panel's state by copying the current one, altering the copy and publishing it
 * through put, so what a method does not touch keeps its value.
 */
#include "CameraPanelNotifier.h"

namespace brivon {

const state::NotifierProvider<CameraPanelNotifier> cameraPanelProvider{"cameraPanel"};

// Publishes the state and hands it back, so callers need not read it again.
CameraPanelState CameraPanelNotifier::put(CameraPanelState next) {
    setState(next);
    return next;
}

CameraPanelState CameraPanelNotifier::show() {
    CameraPanelState next = state();
    next.visible = true;
    return put(next);
}

CameraPanelState CameraPanelNotifier::hide() {
    CameraPanelState next = state();
    next.visible = false;
    return put(next);
}

CameraPanelState CameraPanelNotifier::toggle() {
    CameraPanelState next = state();
    next.visible = !next.visible;
    return put(next);
}

CameraPanelState CameraPanelNotifier::moveTo(const QPointF& offset) {
    CameraPanelState next = state();
    next.offset = offset;
    return put(next);
}

CameraPanelState CameraPanelNotifier::pin(const QPoint& corner) {
    CameraPanelState next = state();
    // Only the sign counts and zero goes right or down: (-40, 0) becomes (-1, 1).
    next.corner = QPoint(corner.x() < 0 ? -1 : 1, corner.y() < 0 ? -1 : 1);
    // A set offset means a free panel, so it must go for the corner to apply.
    next.offset.reset();
    return put(next);
}

CameraPanelState CameraPanelNotifier::setLarge(bool large) {
    CameraPanelState next = state();
    next.large = large;
    return put(next);
}

}  // namespace brivon
