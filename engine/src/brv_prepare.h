#pragma once

#include "brivon_engine.h"

namespace brv {

// A cell showing the design rectangle (x0, y0)-(x1, y1) on the quad given in normalised output
// points, for a width x height output.
void cellSetup(brv_cell& cell, double x0, double y0, double x1, double y1, const brv_point quad[4], int32_t width,
               int32_t height);

// Moves the image content by (dx, dy) in place; uncovered pixels become 0.
void shift8(uint8_t* image, int32_t w, int32_t h, int32_t dx, int32_t dy);

}  // namespace brv
