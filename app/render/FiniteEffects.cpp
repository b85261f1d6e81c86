/*
 * Passes a set of layer effects through one at a time: an effect that isFinite rejects becomes
 * empty, and one that was already empty stays empty.
 */
#include "FiniteEffects.h"

#include "model/Finite.h"

namespace brivon {

namespace {

template <typename Effect>
std::optional<Effect> keptIfFinite(const std::optional<Effect>& effect) {
    if (effect && isFinite(*effect)) return effect;
    return std::nullopt;
}

}  // namespace

LayerEffects finiteEffects(const LayerEffects& e) {
    return {.stroke = keptIfFinite(e.stroke),
            .shadow = keptIfFinite(e.shadow),
            .glow = keptIfFinite(e.glow),
            .bevel = keptIfFinite(e.bevel)};
}

}  // namespace brivon
