#pragma once

#include "brivon_engine.h"

namespace brv {

// brv_render_frame that also tells which layers it had to leave out: lost (count entries, or
// NULL) gets true for each layer left out or drawn without an effect because memory ran short.
void renderFrame(const brv_resolved* layers, int32_t count, const brv_sources* sources, uint8_t* rgba, int32_t width,
                 int32_t height, int32_t stride, int32_t threads, brv_cache* cache, bool* lost) noexcept;

}  // namespace brv
