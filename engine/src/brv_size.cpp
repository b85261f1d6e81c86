/*
 * Checks an image size against the engine's limits and, when it fails, leaves a formatted reason
 * through setLastError.
 */
#include "brv_size.h"

#include "brv_error.h"

#include <cstdio>

namespace brv {

bool withinLimits(int32_t width, int32_t height, const char* what, const char* name) {
    // A side below 1 counts as 1: 0x0 passes, while 0 by BRV_MAX_SIDE + 1 still fails.
    if (sizeAllowed(width < 1 ? 1 : width, height < 1 ? 1 : height)) {
        return true;
    }
    char text[256];
    std::snprintf(text, sizeof text, "tamanho %dx%d px acima do limite (%d px por lado, %d px no total): %s%s%s",
                  static_cast<int>(width), static_cast<int>(height), static_cast<int>(BRV_MAX_SIDE),
                  static_cast<int>(BRV_MAX_PIXELS), what, name ? " " : "", name ? name : "");
    setLastError(text);
    return false;
}

}  // namespace brv
