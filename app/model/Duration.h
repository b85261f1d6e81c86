#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>

namespace brivon {

// Every time in the scene model: exact microseconds, compared as integers.
using Duration = std::chrono::microseconds;

using namespace std::chrono_literals;

// A duration times a real number, rounded to whole microseconds and held within ±2^62 µs, so that
// adding a document time to it cannot overflow.
inline Duration scaleDuration(Duration d, double factor) {
    constexpr double limit = 4611686018427387904.0;
    return Duration(std::llround(std::clamp(static_cast<double>(d.count()) * factor, -limit, limit)));
}

}  // namespace brivon
