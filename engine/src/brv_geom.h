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

// Where mesh grid position (u, v) (cell units) is drawn: its image under `unit` (the unit square
// onto the layer's quad) plus the Catmull-Rom offset of brv_mesh_offset_at, held back per
// coordinate where the drawn point would pass a neighbouring grid point along its row or column or
// turn back between two, so that an unfolded grid is not folded when drawn.
brv_point meshPoint(const brv_homography& unit, const brv_mesh& mesh, double u, double v);

// How a layer's four corners place its surface: through their homography; as the polygon of its
// outline, when the homography sends part of the unit square through infinity (crossed or concave
// corners, a corner on the line at infinity) and so would draw beyond the outline; or not at all,
// without a homography (three collinear corners).
enum class CornerPlacement { homography, polygon, none };
CornerPlacement cornerPlacement(const brv_quad& corners);

// Whether the homography of the unit square onto `quad` may draw a cell: it keeps away from the
// line at infinity over the square and shrinks no part more than 4 times as much as another. A
// concave or folded cell never may.
bool cellIsProjective(const brv_point quad[4]);

}  // namespace brv
