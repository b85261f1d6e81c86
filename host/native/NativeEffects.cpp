/*
 * Turns the optional effects object into a flat value. Each effect is read from its own nested
 * object, and one that is absent or not an object leaves its fields at their initial values, which
 * mean off.
 */
#include "NativeEffects.h"

#include "NativeJson.h"

namespace brivon {

NativeEffects NativeEffects::read(const Json* effects) {
    NativeEffects result;
    if (!effects) return result;
    const NativeJson fields(*effects);
    if (const Json* stroke = fields.object("stroke")) {
        const NativeJson s(*stroke);
        result.strokeWidth = s.number("width", 6);
        result.strokeArgb = s.colour("argb", 0);
    }
    if (const Json* shadow = fields.object("shadow")) {
        const NativeJson s(*shadow);
        // The shadow needs a flag of its own because a blur of 0 still describes a visible, sharp
        // shadow.
        result.hasShadow = true;
        result.shadowDx = s.number("dx", 8);
        result.shadowDy = s.number("dy", 8);
        result.shadowBlur = s.number("blur", 12);
        result.shadowArgb = s.colour("argb", 0);
    }
    if (const Json* glow = fields.object("glow")) {
        const NativeJson g(*glow);
        result.glowRadius = g.number("radius", 24);
        result.glowArgb = g.colour("argb", 0);
    }
    if (const Json* bevel = fields.object("bevel")) {
        const NativeJson b(*bevel);
        result.bevelDepth = b.number("depth", 8);
        result.bevelHi = b.colour("highlight", 0xB3FFFFFF);
        result.bevelLo = b.colour("shadow", 0xB3000000);
    }
    return result;
}

}  // namespace brivon
