/*
 * Gives a connected output its text form, in points rather than pixels.
 */
#include "ExternalDisplayInfo.h"

#include <cmath>

namespace brivon {

QString ExternalDisplayInfo::toString() const {
    if (name) return *name;
    // Sizes are cut, not rounded: 1919.9 shows as 1919, and scale 1.5 as "1.50".
    return QStringLiteral("%1x%2 @%3x")
        .arg(static_cast<long long>(std::trunc(width)))
        .arg(static_cast<long long>(std::trunc(height)))
        .arg(scale, 0, 'f', 2);
}

}  // namespace brivon
