/*
 * Turns a layer's effects into an ordered list of text drawings, bottom first. Non-finite effects
 * are filtered before any length is scaled, and the list ends with the plain pass, so the text
 * itself covers its effect copies.
 */
#include "TextPass.h"

#include "FiniteEffects.h"

#include "model/LayerEffects.h"

namespace brivon {

const TextPass& TextPass::plain() {
    static const TextPass pass{};
    return pass;
}

std::optional<TextPass::Foreground> TextPass::foreground() const {
    if (!argb) return std::nullopt;
    return Foreground{
        .color = QColor::fromRgba(*argb), .strokeWidth = strokeWidth, .blur = blur.value_or(0) > 0 ? *blur : 0};
}

std::vector<TextPass> textPasses(const LayerEffects& given, double s) {
    const LayerEffects effects = finiteEffects(given);
    std::vector<TextPass> passes;
    if (const auto& shadow = effects.shadow)
        passes.push_back({.offset = shadow->offset * s, .argb = shadow->argb, .blur = shadow->blur * s / 2});
    if (const auto& glow = effects.glow)
        passes.push_back({.argb = glow->argb, .strokeWidth = glow->radius * s, .blur = glow->radius * s / 2});
    if (const auto& bevel = effects.bevel) {
        // A depth of 3 at scale 1 gives offsets (3, 3) and (-3, -3), both with blur 1.
        const double d = bevel->depth * s;
        passes.push_back({.offset = QPointF(d, d), .argb = bevel->shadow, .blur = d / 3});
        passes.push_back({.offset = QPointF(-d, -d), .argb = bevel->highlight, .blur = d / 3});
    }
    // A stroke is centred on the outline and the plain pass covers its inner half, so doubling
    // leaves the full width visible outside.
    if (const auto& stroke = effects.stroke)
        passes.push_back({.argb = stroke->argb, .strokeWidth = 2 * stroke->width * s});
    passes.push_back(TextPass::plain());
    return passes;
}

}  // namespace brivon
