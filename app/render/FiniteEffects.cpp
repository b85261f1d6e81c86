#include "FiniteEffects.h"

#include <cmath>

namespace brivon {

namespace {

bool finite(std::initializer_list<double> values) {
    for (const double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

template <typename Effect, typename Test>
std::optional<Effect> keptIf(const std::optional<Effect>& effect, Test test) {
    if (effect && test(*effect)) return effect;
    return std::nullopt;
}

}  // namespace

LayerEffects finiteEffects(const LayerEffects& e) {
    return {.stroke = keptIf(e.stroke, [](const StrokeEffect& s) { return finite({s.width}); }),
            .shadow = keptIf(e.shadow,
                             [](const ShadowEffect& s) { return finite({s.offset.x(), s.offset.y(), s.blur}); }),
            .glow = keptIf(e.glow, [](const GlowEffect& g) { return finite({g.radius}); }),
            .bevel = keptIf(e.bevel, [](const BevelEffect& b) { return finite({b.depth}); })};
}

}  // namespace brivon
