#pragma once

#include "state/Notifier.h"

#include <optional>

namespace brivon {

// Which side columns the wide editor layout shows; both at first.
struct PanelState {
    bool layers = true;
    bool properties = true;

    struct Changes {
        std::optional<bool> layers;
        std::optional<bool> properties;
    };
    PanelState copyWith(const Changes& changes) const {
        return {.layers = changes.layers.value_or(layers), .properties = changes.properties.value_or(properties)};
    }
    bool operator==(const PanelState&) const = default;
};

// Changed only by the editor page's panel buttons and its properties requests; kept for the run.
class PanelStateNotifier : public state::Notifier<PanelState> {
public:
    PanelState toggleLayers();
    PanelState toggleProperties();
    PanelState showProperties();

protected:
    PanelState build(state::Ref&) override { return {}; }
};

extern const state::NotifierProvider<PanelStateNotifier> panelStateProvider;

}  // namespace brivon
