/*
 * Stateless helpers that choose the target surface, place it on the output and set clip lengths;
 * quads run clockwise from the top left.
 */
#include "WizardSurface.h"

#include "editor/reference/SurfaceSnap.h"

#include <QLineF>

#include <algorithm>

namespace brivon::wizardSurface {

Quad unitSquare() {
    return {QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)};
}

// Corners are compared in order, so the same square begun at another corner counts as different.
// Four corners each off by 0.01 add up to 0.04 and match; 0.03 each gives 0.12 and does not.
bool sameQuad(const Quad& a, const Quad& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += QLineF(a[i], b[i]).length();
    return sum < sameQuadDistance;
}

std::optional<Quad> pickSurface(const std::vector<Quad>& found, const Quad& projected) {
    const auto pick = std::find_if(found.begin(), found.end(), [&](const Quad& quad) { return !sameQuad(quad, projected); });
    if (pick == found.end()) return std::nullopt;
    return *pick;
}

Quad surfaceOnOutput(const std::optional<ReferencePhoto>& photo, const std::optional<Quad>& surface) {
    if (!photo || !surface) return unitSquare();
    return photoPointsToOutput(photo->quad, *surface).value_or(*surface);
}

Duration effectClipLength(Duration effect) {
    return effect <= shortestEffectClip ? shortestEffectClip : effect;
}

}  // namespace brivon::wizardSurface
