/*
 * Builds edited copies of a layer's effects, where a field without a change keeps its value.
 */
#include "LayerEffects.h"

#include "Finite.h"

namespace brivon {

StrokeEffect StrokeEffect::copyWith(const Changes& changes) const {
    // The braces fill the members in declaration order, so reordering the struct's fields means
    // reordering these values too.
    return {finiteOr(changes.width, width), changes.argb.value_or(argb)};
}

ShadowEffect ShadowEffect::copyWith(const Changes& changes) const {
    return {finiteOr(changes.offset, offset), finiteOr(changes.blur, blur), changes.argb.value_or(argb)};
}

GlowEffect GlowEffect::copyWith(const Changes& changes) const {
    return {finiteOr(changes.radius, radius), changes.argb.value_or(argb)};
}

BevelEffect BevelEffect::copyWith(const Changes& changes) const {
    return {finiteOr(changes.depth, depth), highlight, shadow};
}

LayerEffects LayerEffects::copyWith(const Changes& changes) const {
    LayerEffects next = *this;
    // A given effect replaces the old one whole; its fields are not merged.
    if (changes.stroke) next.stroke = changes.stroke;
    if (changes.shadow) next.shadow = changes.shadow;
    if (changes.glow) next.glow = changes.glow;
    if (changes.bevel) next.bevel = changes.bevel;
    // The resets must follow the assignments, or a clear flag would lose to an effect given with
    // it.
    if (changes.clearStroke) next.stroke.reset();
    if (changes.clearShadow) next.shadow.reset();
    if (changes.clearGlow) next.glow.reset();
    if (changes.clearBevel) next.bevel.reset();
    return next;
}

}  // namespace brivon
