#pragma once

#include "model/Duration.h"
#include "model/ReferencePhoto.h"
#include "model/Homography.h"

#include <optional>
#include <vector>

// The geometry and timing rules of the quick-projection wizard.
namespace brivon::wizardSurface {

// Two quads are the same area when the distances of their corners, taken in order, add up to
// less than this (photo-normalised units).
inline constexpr double sameQuadDistance = 0.08;
// Effects up to this long get a clip of this length; longer ones their own length.
inline constexpr Duration shortestEffectClip = std::chrono::seconds(10);
// A video whose length cannot be read plays in a clip this long.
inline constexpr Duration unknownVideoLength = std::chrono::seconds(10);

Quad unitSquare();
bool sameQuad(const Quad& a, const Quad& b);
// The first found quad (largest first) that is not the projected area; none when every one is.
std::optional<Quad> pickSurface(const std::vector<Quad>& found, const Quad& projected);
// The layer's corners on the output: the whole output without a photo or surface, else the
// surface carried through the inverse of the photo's projected-area quad (unchanged when that
// quad has no usable inverse). The result may lie partly outside 0..1.
Quad surfaceOnOutput(const std::optional<ReferencePhoto>& photo, const std::optional<Quad>& surface);
Duration effectClipLength(Duration effect);

}  // namespace brivon::wizardSurface
