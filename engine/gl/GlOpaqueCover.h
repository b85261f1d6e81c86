#pragma once

#include "brivon_engine.h"

#include <array>

namespace brivon {

// Where the output sits in the target: scale, offset and the scissor rectangle (x, y, w, h,
// y downwards) of the fitted output.
struct GlPlacement {
    double scale = 1;
    double offsetX = 0;
    double offsetY = 0;
    std::array<int, 4> scissor{};
};

// True when a layer command draws every pixel of the fitted output with one opaque colour:
// a solid colour at full opacity without mask, silhouette, ellipse or key, one quad that is an
// axis-aligned rectangle covering every pixel centre of the scissor, its content area holding
// all of it. Such a layer is the same as clearing the output to its colour.
bool coversOutputOpaquely(const brv_draw_cmd& cmd, const float* vertices, int vertexCount, const GlPlacement& place);

}  // namespace brivon
