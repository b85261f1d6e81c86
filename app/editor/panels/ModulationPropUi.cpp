/*
 * Translates modulated properties between model units and the numbers a range control shows, and
 * supplies the starting values of modulations. The scale is the link: model value times scale is
 * the display value, and defaultRange divides by it to get back. Properties without a range of
 * their own in defaultRange get one computed from the limits that of() returns. The free functions
 * at the end decide which properties a layer offers and what a new modulation looks like.
 */
#include "ModulationPropUi.h"

#include <cmath>

namespace brivon {

// Set mode gives limits for the value itself, add mode for an offset to it. Except for contentX
// and contentY, the add limits are the full width of the set limits, so an offset can span from
// one end to the other: contentScale runs from 10 to 400, hence -390 to 390.
ModulationPropUi ModulationPropUi::of(const AnimProp& prop, ModulationMode mode) {
    const bool set = mode == ModulationMode::set;
    const auto ui = [set](double scale, QString unit, double setMin, double setMax, double addMin, double addMax) {
        return ModulationPropUi{scale, set ? setMin : addMin, set ? setMax : addMax, std::move(unit)};
    };
    const QString percent = QStringLiteral("%");
    const QString degrees = QStringLiteral("°");
    const QString pixels = QStringLiteral("px");
    switch (prop.field()) {
    case AnimProp::Field::opacity: return ui(100, percent, 0, 100, -100, 100);
    case AnimProp::Field::contentX:
    case AnimProp::Field::contentY: return ui(100, percent, -100, 100, -100, 100);
    case AnimProp::Field::contentScale: return ui(100, percent, 10, 400, -390, 390);
    case AnimProp::Field::contentRotation: return ui(1, degrees, -180, 180, -360, 360);
    case AnimProp::Field::strokeWidth: return ui(1, pixels, 1, 60, -59, 59);
    case AnimProp::Field::shadowX:
    case AnimProp::Field::shadowY: return ui(1, pixels, -100, 100, -200, 200);
    case AnimProp::Field::shadowBlur: return ui(1, pixels, 0, 100, -100, 100);
    case AnimProp::Field::glowRadius: return ui(1, pixels, 2, 120, -118, 118);
    case AnimProp::Field::bevelDepth: return ui(1, pixels, 1, 40, -39, 39);
    // Leaves the switch for the unitless fallback below. With no default case, a compiler's switch
    // warnings can point out a field added later.
    case AnimProp::Field::vertex: break;
    }
    return ui(1, QString(), 0, 100, -100, 100);
}

std::pair<double, double> ModulationPropUi::defaultRange(const AnimProp& prop, ModulationMode mode) {
    const bool set = mode == ModulationMode::set;
    switch (prop.field()) {
    case AnimProp::Field::opacity: return set ? std::pair{0.2, 1.0} : std::pair{-0.5, 0.0};
    case AnimProp::Field::contentScale: return set ? std::pair{1.0, 1.3} : std::pair{0.0, 0.2};
    case AnimProp::Field::contentRotation: return set ? std::pair{-15.0, 15.0} : std::pair{0.0, 15.0};
    case AnimProp::Field::contentX:
    case AnimProp::Field::contentY: return set ? std::pair{0.0, 0.2} : std::pair{0.0, 0.1};
    default: break;
    }
    const ModulationPropUi ui = of(prop, mode);
    // Set mode starts with the lower third of the range, add mode with a fifth of the upper limit.
    // For strokeWidth that is 1 to about 20.7 (1 + 59 / 3) and 0 to 11.8 (59 / 5).
    if (set) return {ui.min / ui.scale, (ui.min + (ui.max - ui.min) / 3) / ui.scale};
    return {0.0, ui.max / ui.scale / 5};
}

QString ModulationPropUi::rangeLabel(const Modulation& modulation) const {
    const bool add = modulation.mode == ModulationMode::add;
    // Whole numbers, halves away from zero; a rounded zero carries no sign.
    const auto written = [&](double value) {
        // An offset of -0.125 at scale 100 is -12.5 and reads -13%.
        const long long whole = std::llround(value * scale);
        return (add && whole >= 0 ? QStringLiteral("+") : QString()) + QString::number(whole) + unit;
    };
    return written(modulation.min) + QStringLiteral(" … ") + written(modulation.max);
}

// An effect's properties are offered only while the layer has that effect, so the list can shrink
// under an existing modulation; ModulationTile::show puts the modulation's own property back for
// that case.
std::vector<AnimProp> modulatableProps(const QuadMapping& layer) {
    std::vector<AnimProp> props{AnimProp::opacity(), AnimProp::contentX(), AnimProp::contentY(),
                                AnimProp::contentScale(), AnimProp::contentRotation()};
    if (layer.effects.stroke) props.push_back(AnimProp::strokeWidth());
    if (layer.effects.shadow) {
        props.push_back(AnimProp::shadowX());
        props.push_back(AnimProp::shadowY());
        props.push_back(AnimProp::shadowBlur());
    }
    if (layer.effects.glow) props.push_back(AnimProp::glowRadius());
    if (layer.effects.bevel) props.push_back(AnimProp::bevelDepth());
    return props;
}

// The range is in model units and equals what defaultRange gives contentScale in add mode; change
// the two together.
Modulation defaultModulation(const QString& id, const std::optional<QString>& track) {
    return Modulation{.id = id,
                      .source = AudioSource::bass,
                      .prop = AnimProp::contentScale(),
                      .mode = ModulationMode::add,
                      .min = 0,
                      .max = 0.2,
                      .attackMs = 10,
                      .releaseMs = 200,
                      .enabled = true,
                      .track = track};
}

// Tracks are tried in scene order. Without a match the new modulation names no track and so
// follows the live input.
std::optional<QString> defaultFollowTrack(const Scene& scene) {
    for (const AudioTrackPtr& track : scene.audioTracks)
        if (!track->clips.empty()) return track->id;
    return std::nullopt;
}

}  // namespace brivon
