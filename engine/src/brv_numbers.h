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

// Rounds to the nearest integer, halves away from zero (std::round without the library call);
// exact for every double.
inline double nearest(double v) {
    if (!(std::fabs(v) < 0x1p52)) {
        return v;  // already whole, or not finite
    }
    double whole = static_cast<double>(static_cast<int64_t>(v));
    const double fraction = v - whole;  // exact
    if (fraction >= 0.5) {
        whole += 1;
    } else if (fraction <= -0.5) {
        whole -= 1;
    }
    return whole;
}

inline int32_t nearestInt32(double v) {
    return saturatingInt32(nearest(v));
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
