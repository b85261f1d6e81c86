#pragma once

#include "state/Notifier.h"

#include <QPoint>
#include <QPointF>

#include <optional>

namespace brivon {

// The network camera's floating panel: whether it shows (while the camera is linked), where it
// sits and how large it is. Shown at first, small, pinned to the bottom right corner.
struct CameraPanelState {
    bool visible = true;
    // The free position of the panel's top left corner; none while it is pinned to `corner`.
    std::optional<QPointF> offset;
    // The corner it is pinned to: x and y each -1 (left, top) or 1 (right, bottom).
    QPoint corner{1, 1};
    // 560 points wide instead of 280.
    bool large = false;

    bool operator==(const CameraPanelState&) const = default;
};

class CameraPanelNotifier : public state::Notifier<CameraPanelState> {
public:
    CameraPanelState show();
    CameraPanelState hide();
    CameraPanelState toggle();
    // Frees the panel at this position.
    CameraPanelState moveTo(const QPointF& offset);
    // Pins the panel to the corner (each coordinate's sign counts); the free position is dropped.
    CameraPanelState pin(const QPoint& corner);
    CameraPanelState setLarge(bool large);

protected:
    CameraPanelState build(state::Ref&) override { return {}; }

private:
    CameraPanelState put(CameraPanelState next);
};

extern const state::NotifierProvider<CameraPanelNotifier> cameraPanelProvider;

}  // namespace brivon
