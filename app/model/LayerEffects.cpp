#include "LayerEffects.h"

namespace brivon {

StrokeEffect StrokeEffect::copyWith(const Changes& changes) const {
    return {changes.width.value_or(width), changes.argb.value_or(argb)};
}

ShadowEffect ShadowEffect::copyWith(const Changes& changes) const {
    return {changes.offset.value_or(offset), changes.blur.value_or(blur), changes.argb.value_or(argb)};
}

GlowEffect GlowEffect::copyWith(const Changes& changes) const {
    return {changes.radius.value_or(radius), changes.argb.value_or(argb)};
}

BevelEffect BevelEffect::copyWith(const Changes& changes) const {
    return {changes.depth.value_or(depth), highlight, shadow};
}

LayerEffects LayerEffects::copyWith(const Changes& changes) const {
    LayerEffects next = *this;
    if (changes.stroke) next.stroke = changes.stroke;
    if (changes.shadow) next.shadow = changes.shadow;
    if (changes.glow) next.glow = changes.glow;
    if (changes.bevel) next.bevel = changes.bevel;
    if (changes.clearStroke) next.stroke.reset();
    if (changes.clearShadow) next.shadow.reset();
    if (changes.clearGlow) next.glow.reset();
    if (changes.clearBevel) next.bevel.reset();
    return next;
}

}  // namespace brivon
