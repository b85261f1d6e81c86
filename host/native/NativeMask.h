#pragma once

#include "NativeVertex.h"
#include "model/Json.h"

#include <vector>

namespace brivon {

// A layer's mask, its outline normalised to the layer's 1280 × 720 content canvas; `feather` in
// canvas pixels. Drawing ignores masks of fewer than three vertices.
struct NativeMask {
    std::vector<NativeVertex> vertices;
    double feather = 0;
    bool inverted = false;

    static NativeMask read(const Json& mask);

    bool operator==(const NativeMask&) const = default;
};

}  // namespace brivon
