/*
 * Edits, compares, hashes and evaluates a modulation. copyWith leaves its source record untouched,
 * modulatedValue turns an envelope reading into a property value, and equality and hash read the
 * same ten fields, so a field added to one must be added to the other.
 */
#include "Modulation.h"

#include "Finite.h"
#include "HashCombine.h"

#include <algorithm>
#include <cmath>

namespace brivon {

QString modulationModeName(ModulationMode mode) {
    return mode == ModulationMode::add ? QStringLiteral("add") : QStringLiteral("set");
}

std::optional<ModulationMode> modulationModeByName(const QString& name) {
    if (name == QLatin1String("set")) return ModulationMode::set;
    if (name == QLatin1String("add")) return ModulationMode::add;
    return std::nullopt;
}

Modulation Modulation::copyWith(const Changes& changes) const {
    Modulation next = *this;
    if (changes.source) next.source = *changes.source;
    if (changes.prop) next.prop = *changes.prop;
    if (changes.mode) next.mode = *changes.mode;
    // Here finiteOr also covers an absent change, so these two need no separate test.
    next.min = finiteOr(changes.min, min);
    next.max = finiteOr(changes.max, max);
    if (changes.attackMs) next.attackMs = *changes.attackMs;
    if (changes.releaseMs) next.releaseMs = *changes.releaseMs;
    if (changes.enabled) next.enabled = *changes.enabled;
    if (changes.track) next.track = changes.track;
    if (changes.clearTrack) next.track.reset();
    return next;
}

double modulatedValue(const Modulation& modulation, double base, double envelope) {
    // std::clamp would let NaN through, since both its comparisons fail, so NaN becomes 0 first;
    // infinities clamp normally.
    const double e = std::isnan(envelope) ? 0.0 : std::clamp(envelope, 0.0, 1.0);
    // With min 0.8 and max 0.2, an envelope of 0.25 gives 0.8 - 0.6 × 0.25 = 0.65.
    const double v = modulation.min + (modulation.max - modulation.min) * e;
    if (modulation.mode == ModulationMode::add) return base + v;
    return modulation.prop == AnimProp::opacity() ? base * v : v;
}

bool Modulation::operator==(const Modulation& other) const {
    return id == other.id && source == other.source && prop == other.prop && mode == other.mode && min == other.min &&
           max == other.max && attackMs == other.attackMs && releaseMs == other.releaseMs &&
           enabled == other.enabled && track == other.track;
}

std::size_t Modulation::hash() const {
    std::size_t seed = 0;
    hashCombine(seed, id);
    hashCombine(seed, static_cast<int>(source));
    hashCombine(seed, prop);
    hashCombine(seed, static_cast<int>(mode));
    // Adding 0.0 turns -0.0 into 0.0; the two compare equal and so must hash alike.
    hashCombine(seed, min + 0.0);
    hashCombine(seed, max + 0.0);
    hashCombine(seed, attackMs);
    hashCombine(seed, releaseMs);
    hashCombine(seed, enabled);
    hashCombine(seed, track.value_or(QString()));
    // Separates a missing track from an empty one, which equality also tells apart.
    hashCombine(seed, track.has_value());
    return seed;
}

}  // namespace brivon
