#pragma once

#include "state/Notifier.h"

#include <optional>

namespace brivon {

// The wide editor layout's column widths and timeline height, logical pixels.
struct PanelSizes {
    static constexpr double minColumn = 180;
    static constexpr double maxColumn = 520;
    static constexpr double minTimeline = 96;
    static constexpr double maxTimeline = 480;

    double layersWidth = 260;
    double propertiesWidth = 280;
    double timelineHeight = 220;

    struct Changes {
        std::optional<double> layersWidth;
        std::optional<double> propertiesWidth;
        std::optional<double> timelineHeight;
    };
    PanelSizes copyWith(const Changes& changes) const {
        return {.layersWidth = changes.layersWidth.value_or(layersWidth),
                .propertiesWidth = changes.propertiesWidth.value_or(propertiesWidth),
                .timelineHeight = changes.timelineHeight.value_or(timelineHeight)};
    }
    bool operator==(const PanelSizes&) const = default;
};

// Written only by the wide layout's drag handles; each change is limited on its own, so movement
// past a limit is lost. Kept for the run, never stored.
class PanelSizesNotifier : public state::Notifier<PanelSizes> {
public:
    PanelSizes resizeLayers(double delta);
    PanelSizes resizeProperties(double delta);
    PanelSizes resizeTimeline(double delta);

protected:
    PanelSizes build(state::Ref&) override { return {}; }
};

extern const state::NotifierProvider<PanelSizesNotifier> panelSizesProvider;

}  // namespace brivon
