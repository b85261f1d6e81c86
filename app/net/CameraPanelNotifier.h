#pragma once

#include "state/Notifier.h"

namespace brivon {

// Whether the network camera's floating panel shows; shown at first.
struct CameraPanelState {
    bool visible = true;
    bool operator==(const CameraPanelState&) const = default;
};

class CameraPanelNotifier : public state::Notifier<CameraPanelState> {
public:
    void show() { setState({.visible = true}); }
    void hide() { setState({.visible = false}); }
    void toggle() { setState({.visible = !state().visible}); }

protected:
    CameraPanelState build(state::Ref&) override { return {}; }
};

extern const state::NotifierProvider<CameraPanelNotifier> cameraPanelProvider;

}  // namespace brivon
