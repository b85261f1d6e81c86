// Pixel conversion between YUV 4:2:0 (BT.601 studio range, integer form) and RGBA8.
#include "brivon_engine.h"

#include <algorithm>
#include <cstddef>

namespace {

uint8_t clampByte(int v) {
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// Widens before multiplying, so a large row times stride does not overflow 32 bits.
std::ptrdiff_t at(int32_t row, int32_t stride, int32_t column, int32_t step) {
    return static_cast<std::ptrdiff_t>(row) * stride + static_cast<std::ptrdiff_t>(column) * step;
}

}  // namespace

extern "C" {

void brv_yuv420_to_rgba(const uint8_t* y_plane, int32_t y_stride, const uint8_t* u_plane, int32_t u_stride,
                        int32_t u_pixel_stride, const uint8_t* v_plane, int32_t v_stride, int32_t v_pixel_stride,
                        int32_t width, int32_t height, uint8_t* rgba, int32_t rgba_stride) {
    if (width < 1 || height < 1 || !y_plane || !u_plane || !v_plane || !rgba) {
        return;
    }
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* out = rgba + at(y, rgba_stride, 0, 0);
        for (int32_t x = 0; x < width; ++x) {
            const int Y = y_plane[at(y, y_stride, x, 1)];
            // Each chroma sample serves a 2x2 block of pixels. The separate pixel stride lets the
            // same code read planar chroma (1) and interleaved chroma (2).
            const int U = u_plane[at(y >> 1, u_stride, x >> 1, u_pixel_stride)] - 128;
            const int V = v_plane[at(y >> 1, v_stride, x >> 1, v_pixel_stride)] - 128;
            // Equals 298 * (Y - 16) + 128, the 128 rounding the later shift by 8. Y = 16 gives 128
            // >> 8 = 0, and Y = 235 gives 65390 >> 8 = 255.
            const int C = 298 * Y - 4640;
            out[4 * x] = clampByte((C + 409 * V) >> 8);
            out[4 * x + 1] = clampByte((C - 100 * U - 208 * V) >> 8);
            out[4 * x + 2] = clampByte((C + 516 * U) >> 8);
            out[4 * x + 3] = 255;
        }
    }
}

void brv_rgba_to_yuv420(const uint8_t* rgba, int32_t rgba_stride, int32_t width, int32_t height, uint8_t* y_plane,
                        int32_t y_stride, uint8_t* u_plane, int32_t u_stride, int32_t u_pixel_stride, uint8_t* v_plane,
                        int32_t v_stride, int32_t v_pixel_stride) {
    if (height < 1 || !rgba || !y_plane || !u_plane || !v_plane) {
        return;
    }
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = rgba + at(y, rgba_stride, 0, 0);
        for (int32_t x = 0; x < width; ++x) {
            const int R = in[4 * x], G = in[4 * x + 1], B = in[4 * x + 2];
            // The weights add up to 220, so white gives (56100 + 128) >> 8 = 219, plus 16 = 235.
            // The result stays within 16 to 235 and needs no clamp.
            y_plane[at(y, y_stride, x, 1)] = static_cast<uint8_t>(((66 * R + 129 * G + 25 * B + 128) >> 8) + 16);
            // Chroma comes from the top left pixel of each 2x2 block, not from an average. An odd
            // size rounds up: a width of 5 writes three samples per chroma row.
            if ((x & 1) == 0 && (y & 1) == 0) {
                u_plane[at(y >> 1, u_stride, x >> 1, u_pixel_stride)] =
                    static_cast<uint8_t>(((-38 * R - 74 * G + 112 * B + 128) >> 8) + 128);
                v_plane[at(y >> 1, v_stride, x >> 1, v_pixel_stride)] =
                    static_cast<uint8_t>(((112 * R - 94 * G - 18 * B + 128) >> 8) + 128);
            }
        }
    }
}

}  // extern "C"
