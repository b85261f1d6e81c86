#pragma once

// Pixels of the CPU frame renderer: colours composited into straight-alpha RGBA8 by the drawing
// formulas in double precision, what a prepared layer shows at a design point, and the shading
// of runs of pixels (brv_shade.cpp), in fixed point wherever that stays within 1 of the formulas.
#include "brivon_engine.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#define BRV_INLINE inline __attribute__((always_inline))

namespace brv {

// floor() of a value known to lie well inside the int32 range, without the library call.
BRV_INLINE int32_t floorInt(double v) {
    const auto whole = static_cast<int32_t>(v);
    return v < whole ? whole - 1 : whole;
}

// Four doubles at a time, and the lanes of their comparisons.
using v4d = double __attribute__((vector_size(32)));
using v4l = int64_t __attribute__((vector_size(32)));

struct Color {
    double r, g, b, a;
};

inline Color colorOf(uint32_t argb) {
    return Color{static_cast<double>((argb >> 16) & 0xFF), static_cast<double>((argb >> 8) & 0xFF),
                 static_cast<double>(argb & 0xFF), static_cast<double>(argb >> 24)};
}

// nearest() for the 0..255 results of blending, as a byte.
BRV_INLINE uint8_t toByte(double v) {
    if (!(v > 0)) {
        return 0;
    }
    if (v >= 255) {
        return 255;
    }
    const int whole = static_cast<int>(v);
    return static_cast<uint8_t>(v - whole >= 0.5 ? whole + 1 : whole);
}

// Rows of an image; pixel (x, y) of the frame lies at rows + (y - firstRow) * stride + 4x, so a
// band buffer can stand in for its rows of the output.
struct Target {
    uint8_t* rows;
    std::ptrdiff_t stride;
    int32_t firstRow;
    uint8_t* at(int32_t x, int32_t y) const {
        return rows + static_cast<std::ptrdiff_t>(y - firstRow) * stride + static_cast<std::ptrdiff_t>(x) * 4;
    }
};

BRV_INLINE double lumaOf(const Color& c) {
    return std::clamp((0.598 * c.r + 1.174 * c.g + 0.228 * c.b) / 255 - 0.04, 0.0, 1.0);
}

// The share of a colour that goes into a pixel: 0 when it changes nothing, else at most 1.
BRV_INLINE double alphaOf(const Color& c, double opacity, bool luma) {
    double alpha = opacity * c.a / 255;
    if (luma) {
        alpha *= lumaOf(c);
    }
    return alpha > 0 ? std::min(alpha, 1.0) : 0;
}

// Composites a colour with its share alpha (0 < alpha <= 1) into a straight-alpha pixel.
BRV_INLINE void put(uint8_t* px, const Color& c, double alpha) {
    if (px[3] == 255) {  // an opaque destination (d = 1): the output's usual case
        px[0] = toByte(c.r * alpha + px[0] * (1 - alpha));
        px[1] = toByte(c.g * alpha + px[1] * (1 - alpha));
        px[2] = toByte(c.b * alpha + px[2] * (1 - alpha));
        return;
    }
    const double d = px[3] / 255.0;
    const double out = alpha + (1 - alpha) * d;
    if (out > 0) {
        px[0] = toByte((c.r * alpha + px[0] * d * (1 - alpha)) / out);
        px[1] = toByte((c.g * alpha + px[1] * d * (1 - alpha)) / out);
        px[2] = toByte((c.b * alpha + px[2] * d * (1 - alpha)) / out);
        px[3] = toByte(out * 255);
    }
}

BRV_INLINE void blend(uint8_t* px, const Color& c, double opacity, bool luma) {
    const double alpha = alphaOf(c, opacity, luma);
    if (alpha > 0) {
        put(px, c, alpha);
    }
}

// Bilinear, pixel centres at half-integers, edges clamped, weighted by alpha. x and y lie
// inside the source (0 <= x < width, 0 <= y < height).
BRV_INLINE Color sampleSource(const brv_source& source, double x, double y) {
    const double fx = x - 0.5;
    const double fy = y - 0.5;
    const int32_t flx = floorInt(fx);
    const int32_t fly = floorInt(fy);
    const double tx = fx - flx;
    const double ty = fy - fly;
    const int32_t x0 = std::max(flx, 0);
    const int32_t x1 = std::min(flx + 1, source.width - 1);
    const int32_t y0 = std::max(fly, 0);
    const int32_t y1 = std::min(fly + 1, source.height - 1);
    const std::size_t rowBytes = static_cast<std::size_t>(source.width) * 4;
    const uint8_t* row0 = source.pixels + rowBytes * static_cast<std::size_t>(y0);
    const uint8_t* row1 = source.pixels + rowBytes * static_cast<std::size_t>(y1);
    const uint8_t* p00 = row0 + 4 * static_cast<std::size_t>(x0);
    const uint8_t* p10 = row0 + 4 * static_cast<std::size_t>(x1);
    const uint8_t* p01 = row1 + 4 * static_cast<std::size_t>(x0);
    const uint8_t* p11 = row1 + 4 * static_cast<std::size_t>(x1);
    const double w00 = (1 - tx) * (1 - ty);
    const double w10 = tx * (1 - ty);
    const double w01 = (1 - tx) * ty;
    const double w11 = tx * ty;
    if ((p00[3] & p10[3] & p01[3] & p11[3]) == 255) {
        // Four opaque pixels: the alpha weights cancel and the weights sum to 1.
        const auto channel = [&](int i) { return w00 * p00[i] + w10 * p10[i] + w01 * p01[i] + w11 * p11[i]; };
        return Color{channel(0), channel(1), channel(2), 255};
    }
    const double a00 = w00 * p00[3];
    const double a10 = w10 * p10[3];
    const double a01 = w01 * p01[3];
    const double a11 = w11 * p11[3];
    const double alpha = a00 + a10 + a01 + a11;
    if (!(alpha > 0)) {
        return Color{0, 0, 0, alpha};
    }
    const auto channel = [&](int i) { return (a00 * p00[i] + a10 * p10[i] + a01 * p01[i] + a11 * p11[i]) / alpha; };
    return Color{channel(0), channel(1), channel(2), alpha};
}

// What a layer shows at each design point, with what can be worked out once per layer.
struct Surface {
    const brv_prep& p;
    Color solid;
    double coverScale;  // source pixels per content pixel
    bool pixels;

    explicit Surface(const brv_prep& prep)
        : p(prep),
          solid(prep.solid || !prep.source ? colorOf(prep.argb) : Color{51, 51, 51, 255}),
          coverScale(1 / prep.cover_scale),
          pixels(!prep.solid && prep.source && prep.source->pixels) {}

    // The colour at design point (u, v), or false where the layer shows nothing there.
    BRV_INLINE bool color(double u, double v, Color& out) const {
        if (!std::isfinite(u) || !std::isfinite(v)) {
            return false;
        }
        double edge = 1;
        if (p.ellipse) {
            const double du = u / 1280 - 0.5;
            const double dv = v / 720 - 0.5;
            edge = std::clamp(360.5 - 720 * std::sqrt(du * du + dv * dv), 0.0, 1.0);
            if (edge == 0) {
                return false;
            }
        }
        double m = 1;
        if (p.mask) {
            const int32_t column = u < 0 ? 0 : u >= 1279 ? 1279 : static_cast<int32_t>(u);
            const int32_t row = v < 0 ? 0 : v >= 719 ? 719 : static_cast<int32_t>(v);
            const uint8_t value = p.mask[static_cast<std::size_t>(row) * 1280 + static_cast<std::size_t>(column)];
            if (value == 0) {
                return false;
            }
            m = value / 255.0;
        }
        const double* k = p.inv_content;
        const double qx = k[0] * u + k[1] * v + k[2];
        const double qy = k[3] * u + k[4] * v + k[5];
        if (!(qx >= 0 && qx < 1280 && qy >= 0 && qy < 720)) {
            return false;
        }
        if (!pixels) {
            out = solid;
        } else {
            const double sx = (qx - p.cover_x) * coverScale;
            const double sy = (qy - p.cover_y) * coverScale;
            if (!(sx >= 0 && sx < p.source->width && sy >= 0 && sy < p.source->height)) {
                return false;
            }
            out = sampleSource(*p.source, sx, sy);
        }
        if (p.ellipse || p.mask) {
            out.a = out.a * m * edge;
        }
        return out.a > 0;
    }
};

// The design point of pixel centre (px, py) under a cell's inverse homography. A projective
// map multiplies by the reciprocal of w, which may differ from dividing in the last place.
struct DesignMap {
    const double* h;
    bool affine;  // bottom row 0, 0, 1: w is exactly 1
    double uy, vy, wy;

    DesignMap(const double* m, double py)
        : h(m), affine(m[6] == 0 && m[7] == 0 && m[8] == 1), uy(m[1] * py), vy(m[4] * py), wy(m[7] * py) {}

    BRV_INLINE void at(double px, double& u, double& v) const {
        u = h[0] * px + uy + h[2];
        v = h[3] * px + vy + h[5];
        if (!affine) {
            const double r = 1 / (h[6] * px + wy + h[8]);
            u *= r;
            v *= r;
        }
    }
};

// Bound `test` (0..3) of the content point of design point (u, v): x >= 0, x < 1280, y >= 0,
// y < 720 in turn.
BRV_INLINE bool insideContent(const double* k, int test, double u, double v) {
    switch (test) {
    case 0:
        return k[0] * u + k[1] * v + k[2] >= 0;
    case 1:
        return k[0] * u + k[1] * v + k[2] < 1280;
    case 2:
        return k[3] * u + k[4] * v + k[5] >= 0;
    default:
        return k[3] * u + k[4] * v + k[5] < 720;
    }
}

// Narrows from..to (exclusive) to the pixels where all of `count` tests hold, each test(k, x)
// flipping at most once along the row: checked at both ends, then searched for the flip,
// galloping out from guess(k) (any value; NaN for none) when that lies between them.
template <class Test, class Guess>
void narrowRun(int32_t& from, int32_t& to, int count, Test test, Guess guess) {
    for (int k = 0; k < count && from < to; ++k) {
        const bool atStart = test(k, from);
        const bool atEnd = test(k, to - 1);
        if (atStart && atEnd) {
            continue;
        }
        if (!atStart && !atEnd) {
            to = from;  // holding at neither end, it holds nowhere between
            return;
        }
        // test(k, lo) == atStart and test(k, hi) != atStart throughout.
        int32_t lo = from;
        int32_t hi = to - 1;
        const double near = guess(k);
        if (near > lo + 1 && near < hi - 1) {
            const auto at = static_cast<int32_t>(near);
            int32_t step = 1;
            if (test(k, at) == atStart) {
                lo = at;
                while (lo + step < hi && test(k, lo + step) == atStart) {
                    lo += step;
                    step *= 2;
                }
                hi = std::min(hi, lo + step);
            } else {
                hi = at;
                while (hi - step > lo && test(k, hi - step) != atStart) {
                    hi -= step;
                    step *= 2;
                }
                lo = std::max(lo, hi - step);
            }
        }
        while (hi - lo > 1) {
            const int32_t mid = lo + (hi - lo) / 2;
            (test(k, mid) == atStart ? lo : hi) = mid;
        }
        (atStart ? to : from) = hi;
    }
}

template <class Test>
void narrowRun(int32_t& from, int32_t& to, int count, Test test) {
    narrowRun(from, to, count, test, [](int) { return std::nan(""); });
}

// Pixels from..to (exclusive) of row y inside a cell whose inverse homography is h, at `opacity`
// (the layer's, times the pixels' coverage).
void shadeRun(const Surface& surface, const double* h, const Target& target, int32_t y, int32_t from, int32_t to,
              double opacity);

// The share blend() gives colour c per unit of opacity: its alpha and luma key.
double sharePerOpacity(const Color& c, bool luma);

// One colour blended into the n pixels at `out` as blend() does at opacity values[i] / 255 ×
// the layer's: at the share values[i] × perValue, at most 1. Over see-through pixels exactly,
// with the shares in `exact`.
void blendValues(uint8_t* out, const uint8_t* values, int32_t n, const Color& c, double perValue,
                 const double exact[256]);

// The n pixels `in` blended into those at `out` at `opacity`, with their alpha and luma key.
void composite(uint8_t* out, const uint8_t* in, int32_t n, double opacity, bool luma);

}  // namespace brv
