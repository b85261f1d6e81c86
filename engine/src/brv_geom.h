#pragma once

#include "brivon_engine.h"

namespace brv {

// The 8-bit image operations behind brv_raster_polygon, brv_blur8, brv_dilate8 and brv_erode8.
// These throw std::bad_alloc when their scratch memory cannot be had, so that a caller never
// keeps a half-made image; the C functions swallow it.
void rasterPolygon(const brv_point* points, int32_t n, uint8_t* image, int32_t w, int32_t h, bool invert);
void blur8(uint8_t* image, int32_t w, int32_t h, double sigma);
void dilate8(uint8_t* image, int32_t w, int32_t h, int32_t radius);
void erode8(uint8_t* image, int32_t w, int32_t h, int32_t radius);

}  // namespace brv
