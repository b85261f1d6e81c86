#pragma once

#include "model/AnimProp.h"
#include "model/Modulation.h"
#include "model/QuadMapping.h"
#include "model/Scene.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace brivon {

// How a modulated property is shown in the range control of its mode: display units per model
// unit, the control's range in display units and the unit text.
struct ModulationPropUi {
    double scale = 1;
    double min = 0;
    double max = 100;
    QString unit;

    static ModulationPropUi of(const AnimProp& prop, ModulationMode mode);
    // The (min, max) in model units that a modulation gets when its property or mode is chosen.
    static std::pair<double, double> defaultRange(const AnimProp& prop, ModulationMode mode);

    // "+0% … +20%": min and max in display units as whole numbers, "+" before a number of zero or
    // more in add mode.
    QString rangeLabel(const Modulation& modulation) const;
};

// The properties a layer's modulations may drive: the content's, then those of its effects.
std::vector<AnimProp> modulatableProps(const QuadMapping& layer);
// Bass driving the content scale upward by up to 20 %.
Modulation defaultModulation(const QString& id, const std::optional<QString>& track);
// The first audio track that has a clip.
std::optional<QString> defaultFollowTrack(const Scene& scene);

}  // namespace brivon
