#pragma once

#include "model/Json.h"

namespace brivon {

// Where a layer's content sits on the 1280 × 720 design canvas: an offset in canvas widths (x,
// right) and heights (y, down), a scale and a clockwise rotation in degrees.
struct NativeContent {
    double x = 0;
    double y = 0;
    double scale = 1;
    double rotation = 0;

    // Each key on its own; anything but an object gives the defaults.
    static NativeContent read(const Json* content);
};

}  // namespace brivon
