#pragma once

#include "model/Json.h"

#include <QtGlobal>

namespace brivon {

// A layer's four effects. Each is off while its size is 0 (stroke, glow, bevel) or, for the
// shadow, while hasShadow is false. Lengths are pixels of a 1080-pixel-high output; colours ARGB.
struct NativeEffects {
    double strokeWidth = 0;
    quint32 strokeArgb = 0;
    double shadowDx = 0;
    double shadowDy = 0;
    double shadowBlur = 0;
    quint32 shadowArgb = 0;
    bool hasShadow = false;
    double glowRadius = 0;
    quint32 glowArgb = 0;
    double bevelDepth = 0;
    quint32 bevelHi = 0;
    quint32 bevelLo = 0;

    // An effect is on when its object is there; its missing keys take the host's own defaults
    // (a stroke of 6, a shadow at (8, 8) blurred 12, a glow of 24, a bevel of 8 in translucent
    // white and black), colours transparent black.
    static NativeEffects read(const Json* effects);

    bool operator==(const NativeEffects&) const = default;
};

}  // namespace brivon
