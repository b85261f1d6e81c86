#pragma once

#include "brivon_engine.h"

#include <cstdint>

namespace brv {

// Whether width x height is an image the engine takes: each side 1..BRV_MAX_SIDE and at most
// BRV_MAX_PIXELS in all.
constexpr bool sizeAllowed(int64_t width, int64_t height) {
    return width >= 1 && height >= 1 && width <= BRV_MAX_SIDE && height <= BRV_MAX_SIDE &&
           width * height <= BRV_MAX_PIXELS;
}

// False, with the reason in brv_last_error, for a size above the limits; `what` ("saída",
// "fonte") and `name` (a source key, or NULL) tell which image. Sizes below 1 are left to the
// caller.
bool withinLimits(int32_t width, int32_t height, const char* what, const char* name = nullptr);

}  // namespace brv
