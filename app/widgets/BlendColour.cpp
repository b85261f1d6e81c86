/*
 * Interpolates two colours linearly, alpha included; a t that is not finite counts as 0.
 */
#include "BlendColour.h"

#include <algorithm>
#include <cmath>

namespace brivon {

QColor blendColour(const QColor& from, const QColor& to, double t) {
    const double f = std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 0.0;
    // Rounds to nearest: from 10 to 20 at 0.25 is 12.5, giving 13.
    const auto mix = [f](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * f)); };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()),
                  mix(from.alpha(), to.alpha()));
}

}  // namespace brivon
