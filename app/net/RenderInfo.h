#pragma once

#include "state/Notifier.h"

#include <QString>

#include <optional>

namespace brivon {

// Who the station's rendered state comes from: the desk's name and the output it was sent for.
struct RenderInfo {
    QString master;
    QString outputId;

    bool operator==(const RenderInfo&) const = default;
};

// Set with the render state by the station service; none while no desk sends.
extern const state::StateProvider<std::optional<RenderInfo>> renderInfoProvider;

}  // namespace brivon
