/*
 * Turns a layer's effects into the list of drawings that make up its text. The renderer composites
 * them in list order, so a later pass covers an earlier one and the plain text, pushed last, stays
 * on top.
 */
#include "NativeTextPass.h"

#include "NativeEffects.h"

namespace brivon {

std::vector<NativeTextPass> NativeTextPass::of(const NativeEffects& e) {
    // Effect lengths are pixels of a 1080-pixel-high output; the canvas is 720 high.
    constexpr double k = 2.0 / 3.0;
    std::vector<NativeTextPass> passes;
    if (e.hasShadow)
        passes.push_back({.dx = e.shadowDx * k, .dy = e.shadowDy * k, .argb = e.shadowArgb, .blur = e.shadowBlur * k / 2});
    if (e.glowRadius > 0) {
        const double g = e.glowRadius * k;
        passes.push_back({.argb = e.glowArgb, .stroke = g, .blur = g / 2});
    }
    if (e.bevelDepth > 0) {
        const double d = e.bevelDepth * k;
        passes.push_back({.dx = d, .dy = d, .argb = e.bevelLo, .blur = d / 3});
        passes.push_back({.dx = -d, .dy = -d, .argb = e.bevelHi, .blur = d / 3});
    }
    // Doubled because the line is centred on the glyph's edge: width 6 gives 8, of which 4 lie
    // outside.
    if (e.strokeWidth > 0) passes.push_back({.argb = e.strokeArgb, .stroke = 2 * e.strokeWidth * k});
    passes.push_back({});
    return passes;
}

}  // namespace brivon
