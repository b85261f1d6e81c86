#pragma once

#include "Finite.h"
#include "SharedRecord.h"

#include <QString>

#include <optional>

namespace brivon {

// A folder of layers; a layer joins it through its own groupId.
struct LayerGroup : SharedRecord<LayerGroup> {
    QString id;
    QString name;
    // A member layer shows only when both it and its group are visible.
    bool visible = true;
    // Multiplies every member's opacity.
    double opacity = 1.0;
    // Folding in the layers panel only.
    bool collapsed = false;

    struct Changes {
        std::optional<QString> name;
        std::optional<bool> visible;
        std::optional<double> opacity;
        std::optional<bool> collapsed;
    };
    Ptr copyWith(const Changes& changes) const {
        return make({.id = id,
                     .name = changes.name.value_or(name),
                     .visible = changes.visible.value_or(visible),
                     .opacity = finiteOr(changes.opacity, opacity),
                     .collapsed = changes.collapsed.value_or(collapsed)});
    }
};

using LayerGroupPtr = LayerGroup::Ptr;

}  // namespace brivon
