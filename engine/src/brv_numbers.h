#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace brv {

// Conversions of outside numbers that saturate instead of overflowing: a scene or a file may
// carry any double (1e999 reads as infinity).

inline int64_t saturatingInt64(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    if (v >= 0x1p63) {
        return std::numeric_limits<int64_t>::max();
    }
    if (v < -0x1p63) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(v);
}

inline int32_t saturatingInt32(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    if (v >= 2147483647.0) {
        return std::numeric_limits<int32_t>::max();
    }
    if (v <= -2147483648.0) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(v);
}

inline uint32_t saturatingArgb(double v) {
    if (std::isnan(v) || v <= 0) {
        return 0;
    }
    if (v >= 4294967295.0) {
        return 0xFFFFFFFFu;
    }
    return static_cast<uint32_t>(v);
}

}  // namespace brv
