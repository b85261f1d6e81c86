/*
 * Derives an output's width-to-height ratio and builds edited copies, leaving the source record
 * unchanged.
 */
#include "OutputDef.h"

#include "Finite.h"

#include <cmath>

namespace brivon {

double OutputDef::aspectRatio() const {
    const double ratio = resolution.width() / resolution.height();
    // 1920 × 1080 gives about 1.78; a zero height fails the first test and answers 1.
    return resolution.height() > 0 && std::isfinite(ratio) ? ratio : 1.0;
}

OutputDef::Ptr OutputDef::copyWith(const Changes& changes) const {
    OutputDef next = *this;
    if (changes.name) next.name = *changes.name;
    next.resolution = finiteOr(changes.resolution, resolution);
    if (changes.reference) next.reference = changes.reference;
    if (changes.clearReference) next.reference.reset();
    return make(std::move(next));
}

}  // namespace brivon
