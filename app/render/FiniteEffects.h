#pragma once

#include "model/LayerEffects.h"

namespace brivon {

// The effects whose sizes are all finite numbers; an effect with an infinite or undefined width,
// offset, blur, radius or depth cannot be drawn and is left out, the others stay.
LayerEffects finiteEffects(const LayerEffects& effects);

}  // namespace brivon
