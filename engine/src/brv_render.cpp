// The CPU frame renderer: the prepared layers of one frame drawn into straight-alpha RGBA8 on
// worker threads that each write only their own rows. It gives the picture the GPU draw list
// describes: design surface, cover fit, content transform, ellipse edge, mask,
// silhouette, effect images, luma key, opacity and group compositing.
#include "brivon_engine.h"
#include "brv_guard.h"
#include "brv_prepare.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace brv {
namespace {

constexpr int32_t maxJobs = 32;
// Rows a job draws at a time before moving on to its next stripe.
constexpr int32_t stripeRows = 16;

#define BRV_INLINE inline __attribute__((always_inline))

// floor() of a value known to lie well inside the int32 range, without the library call.
BRV_INLINE int32_t floorInt(double v) {
    const auto whole = static_cast<int32_t>(v);
    return v < whole ? whole - 1 : whole;
}

struct Color {
    double r, g, b, a;
};

Color colorOf(uint32_t argb) {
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

    // For a plain solid colour at the layer's opacity over an opaque pixel: each channel's
    // result by the byte below.
    uint8_t table[3][256];

    explicit Surface(const brv_prep& prep)
        : p(prep),
          solid(prep.solid || !prep.source ? colorOf(prep.argb) : Color{51, 51, 51, 255}),
          coverScale(1 / prep.cover_scale),
          pixels(!prep.solid && prep.source && prep.source->pixels) {
        if (!pixels && !p.ellipse && !p.mask) {
            const double alpha = alphaOf(solid, p.opacity, p.luma);
            for (int d = 0; d < 256; ++d) {
                table[0][d] = toByte(solid.r * alpha + d * (1 - alpha));
                table[1][d] = toByte(solid.g * alpha + d * (1 - alpha));
                table[2][d] = toByte(solid.b * alpha + d * (1 - alpha));
            }
        }
    }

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

// Any layer, one pixel at a time.
void shadeRunScalar(const Surface& surface, const DesignMap& map, const Target& target, int32_t y, int32_t from,
                    int32_t to, double opacity) {
    const bool luma = surface.p.luma;
    // The share of a fully opaque colour, the same for the whole run.
    const double opaque = alphaOf(Color{0, 0, 0, 255}, opacity, false);
    uint8_t* row = target.at(0, y);
    for (int32_t x = from; x < to; ++x) {
        double u;
        double v;
        map.at(x + 0.5, u, v);
        Color c;
        if (!surface.color(u, v, c)) {
            continue;
        }
        double alpha;
        if (c.a == 255) {
            alpha = luma ? opaque * lumaOf(c) : opaque;
            alpha = alpha > 0 ? std::min(alpha, 1.0) : 0;
        } else {
            alpha = alphaOf(c, opacity, luma);
        }
        if (alpha > 0) {
            put(row + 4 * static_cast<std::ptrdiff_t>(x), c, alpha);
        }
    }
}

// Narrows from..to (exclusive) to the pixels where all of `count` tests hold, each test(k, x)
// flipping at most once along the row: checked at both ends, then a binary search.
template <class Test>
void narrowRun(int32_t& from, int32_t& to, int count, Test test) {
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
        int32_t lo = from;
        int32_t hi = to - 1;
        while (hi - lo > 1) {
            const int32_t mid = lo + (hi - lo) / 2;
            (test(k, mid) == atStart ? lo : hi) = mid;
        }
        (atStart ? to : from) = hi;
    }
}

// A solid colour without mask or ellipse has one share for the whole run, and over an opaque
// destination each output byte then depends only on the byte below: the layer's tables give it
// at the layer's own opacity (other opacities, at supersampled edges, blend directly).
void shadeRunSolid(const Surface& surface, const DesignMap& map, const Target& target, int32_t y, int32_t from,
                   int32_t to, double opacity) {
    const Color& c = surface.solid;
    const double alpha = alphaOf(c, opacity, surface.p.luma);
    if (!(alpha > 0)) {
        return;
    }
    const bool tabled = opacity == surface.p.opacity;
    const double* k = surface.p.inv_content;
    uint8_t* row = target.at(0, y);
    const auto inContent = [&](int x, double& qx, double& qy) {
        double u;
        double v;
        map.at(x + 0.5, u, v);
        qx = k[0] * u + k[1] * v + k[2];
        qy = k[3] * u + k[4] * v + k[5];
    };
    if (tabled && map.affine && k[1] == 0 && k[3] == 0) {
        // Unturned content over an affine cell: each content coordinate only grows or only
        // falls along the row, so the pixels showing content are one run, found once.
        narrowRun(from, to, 4, [&](int test, int32_t x) {
            double qx;
            double qy;
            inContent(x, qx, qy);
            switch (test) {
            case 0:
                return qx >= 0;
            case 1:
                return qx < 1280;
            case 2:
                return qy >= 0;
            default:
                return qy < 720;
            }
        });
        if (alpha == 1) {
            // A share of 1 gives the colour itself over an opaque pixel.
            const uint8_t colour[4] = {surface.table[0][0], surface.table[1][0], surface.table[2][0], 255};
            for (int32_t x = from; x < to; ++x) {
                uint8_t* px = row + 4 * static_cast<std::ptrdiff_t>(x);
                if (px[3] == 255) {
                    std::memcpy(px, colour, 4);
                } else {
                    put(px, c, alpha);
                }
            }
            return;
        }
        for (int32_t x = from; x < to; ++x) {
            uint8_t* px = row + 4 * static_cast<std::ptrdiff_t>(x);
            if (px[3] == 255) {
                px[0] = surface.table[0][px[0]];
                px[1] = surface.table[1][px[1]];
                px[2] = surface.table[2][px[2]];
            } else {
                put(px, c, alpha);
            }
        }
        return;
    }
    for (int32_t x = from; x < to; ++x) {
        double qx;
        double qy;
        inContent(x, qx, qy);
        if (!(qx >= 0 && qx < 1280 && qy >= 0 && qy < 720)) {
            continue;  // also where u or v is not finite
        }
        uint8_t* px = row + 4 * static_cast<std::ptrdiff_t>(x);
        if (tabled && px[3] == 255) {
            px[0] = surface.table[0][px[0]];
            px[1] = surface.table[1][px[1]];
            px[2] = surface.table[2][px[2]];
        } else {
            put(px, c, alpha);
        }
    }
}

using v4d = double __attribute__((vector_size(32)));
using v4l = int64_t __attribute__((vector_size(32)));
using v4u = uint64_t __attribute__((vector_size(32)));
using v4i = int32_t __attribute__((vector_size(16)));

#define splat(v) (v4d{} + (v))

// floor of lanes below 2^51 in size: rounded to an integer by the float adder, then stepped down
// where that went up.
BRV_INLINE void floor4(v4d& v) {
    const v4d rounded = (v + 0x1.8p52) - 0x1.8p52;
    v = rounded > v ? rounded - 1 : rounded;
}

// toByte of four lanes: v + 0.5 truncated, which rounds halves up as toByte does and can only
// differ from it within 2^-45 below a half.
BRV_INLINE v4i toBytes4(const v4d& value) {
    v4d v = value;
    v = v > 0 ? v : splat(0);
    v = v < 255 ? v : splat(255);
    return __builtin_convertvector(v + 0.5, v4i);
}

// Any lane set in a mask of comparisons.
BRV_INLINE bool anyLane(const v4l& mask) {
    return ((mask[0] | mask[1]) | (mask[2] | mask[3])) != 0;
}
BRV_INLINE bool anyLane(const v4i& mask) {
    return ((mask[0] | mask[1]) | (mask[2] | mask[3])) != 0;
}

// Byte `shift / 8` of 64-bit lanes as doubles, exactly: the byte set into the mantissa of 2^52,
// which is then taken away (a macro: a function could not return a 32-byte vector without AVX).
#define byteOf(words, shift) ((v4d)((((words) >> (shift)) & 255) | 0x4330000000000000) - 0x1p52)

// A source with pixels, four pixels at a time: the arithmetic of shadeRunScalar lane by lane,
// so the picture is the same. Each lane reads the two neighbouring texels of each of its two
// source rows with one 8-byte load a row; at the source's first and last columns the clamped
// texel is then copied over the other, as sampleSource clamps it. Lanes that draw nothing get a
// share of 0, which leaves their pixel as it was, so whole groups of four are written back.
__attribute__((target_clones("avx2", "default"))) void shadeRunSource(const Surface& surface, const DesignMap& map,
                                                                      const Target& target, int32_t y,
                                                                      int32_t from, int32_t to, double opacity) {
    const brv_prep& p = surface.p;
    const brv_source& source = *p.source;
    const std::size_t rowBytes = static_cast<std::size_t>(source.width) * 4;
    if (source.width < 2 || rowBytes * static_cast<std::size_t>(source.height) > INT32_MAX) {
        shadeRunScalar(surface, map, target, y, from, to, opacity);  // offsets would not fit the lanes
        return;
    }
    const bool luma = p.luma;
    const bool shaped = p.ellipse || p.mask;
    const double opaque = alphaOf(Color{0, 0, 0, 255}, opacity, false);
    const double* h = map.h;
    const double* k = p.inv_content;
    const double width = source.width;
    const double height = source.height;
    const int32_t lastPair = source.width - 2;
    const int32_t lastRow = source.height - 1;
    const auto stride = static_cast<int32_t>(rowBytes);
    uint8_t* row = target.at(0, y);
    const v4d lanes = {0.5, 1.5, 2.5, 3.5};
    const v4l lanesOf[5] = {{0, 0, 0, 0}, {-1, 0, 0, 0}, {-1, -1, 0, 0}, {-1, -1, -1, 0}, {-1, -1, -1, -1}};
    const v4u lowWord = v4u{} + 0xFFFFFFFFu;
    for (int32_t x = from; x < to; x += 4) {
        const int32_t n = std::min(4, to - x);
        const v4d px = splat(x) + lanes;
        v4d u = h[0] * px + map.uy + h[2];
        v4d v = h[3] * px + map.vy + h[5];
        if (!map.affine) {
            const v4d r = 1 / (h[6] * px + map.wy + h[8]);
            u *= r;
            v *= r;
        }
        v4l live = lanesOf[n] & (u - u == 0) & (v - v == 0);  // finite
        v4d edge = splat(1);
        v4d m = splat(1);
        if (p.ellipse) {
            const v4d du = u / 1280 - 0.5;
            const v4d dv = v / 720 - 0.5;
            const v4d d2 = du * du + dv * dv;
            for (int i = 0; i < 4; ++i) {
                edge[i] = std::clamp(360.5 - 720 * std::sqrt(d2[i]), 0.0, 1.0);
            }
            live &= edge != 0;
        }
        if (p.mask) {
            // NaN and infinite lanes clamp to the border, so every read stays inside the mask.
            const v4d uc = u < 1279 ? (u > 0 ? u : splat(0)) : splat(1279);
            const v4d vc = v < 719 ? (v > 0 ? v : splat(0)) : splat(719);
            const v4i at = __builtin_convertvector(vc, v4i) * 1280 + __builtin_convertvector(uc, v4i);
            const v4i value = {p.mask[at[0]], p.mask[at[1]], p.mask[at[2]], p.mask[at[3]]};
            m = __builtin_convertvector(value, v4d) / 255.0;
            live &= m != 0;
        }
        const v4d qx = k[0] * u + k[1] * v + k[2];
        const v4d qy = k[3] * u + k[4] * v + k[5];
        live &= (qx >= 0) & (qx < 1280) & (qy >= 0) & (qy < 720);
        v4d sx = (qx - p.cover_x) * surface.coverScale;
        v4d sy = (qy - p.cover_y) * surface.coverScale;
        live &= (sx >= 0) & (sx < width) & (sy >= 0) & (sy < height);
        if (!anyLane(live)) {
            continue;
        }
        // Lanes that draw nothing sample the first texels, so every load stays inside the source.
        sx = live ? sx : splat(0.5);
        sy = live ? sy : splat(0.5);
        const v4d fx = sx - 0.5;
        const v4d fy = sy - 0.5;
        v4d flx = fx;
        v4d fly = fy;
        floor4(flx);
        floor4(fly);
        const v4d tx = fx - flx;
        const v4d ty = fy - fly;
        const v4i ix = __builtin_convertvector(flx, v4i);
        const v4i iy = __builtin_convertvector(fly, v4i);
        const v4i pairAt = ix < lastPair ? (ix > 0 ? ix : 0) : lastPair;
        const v4i at0 = (iy > 0 ? iy : 0) * stride + pairAt * 4;
        const v4i at1 = (iy < lastRow ? iy + 1 : lastRow) * stride + pairAt * 4;
        v4u top;
        v4u bottom;
        for (int i = 0; i < 4; ++i) {
            uint64_t pair;
            std::memcpy(&pair, source.pixels + at0[i], 8);
            top[i] = pair;
            std::memcpy(&pair, source.pixels + at1[i], 8);
            bottom[i] = pair;
        }
        // Little-endian: the left texel is the low word of each pair. At the first column both
        // corners are the low word, at the last both are the high word.
        const v4l leftEdge = flx < 0;
        const v4l rightEdge = flx > lastPair;
        if (anyLane(leftEdge | rightEdge)) {
            top = leftEdge ? (top & lowWord) | (top << 32) : rightEdge ? (top >> 32) | (top & ~lowWord) : top;
            bottom = leftEdge ? (bottom & lowWord) | (bottom << 32)
                              : rightEdge ? (bottom >> 32) | (bottom & ~lowWord) : bottom;
        }
        const v4u both = top & bottom;
        const v4l seeThroughTexels = (((both & (both >> 32)) >> 24 & 255) != 255) & live;
        v4d r, g, b, a;
        if (!anyLane(seeThroughTexels)) {
            // Opaque corners: the alpha weights cancel and the weights sum to 1.
            const v4d w00 = (1 - tx) * (1 - ty);
            const v4d w10 = tx * (1 - ty);
            const v4d w01 = (1 - tx) * ty;
            const v4d w11 = tx * ty;
            r = w00 * byteOf(top, 0) + w10 * byteOf(top, 32) + w01 * byteOf(bottom, 0) + w11 * byteOf(bottom, 32);
            g = w00 * byteOf(top, 8) + w10 * byteOf(top, 40) + w01 * byteOf(bottom, 8) + w11 * byteOf(bottom, 40);
            b = w00 * byteOf(top, 16) + w10 * byteOf(top, 48) + w01 * byteOf(bottom, 16) + w11 * byteOf(bottom, 48);
            a = splat(255);
        } else {
            for (int i = 0; i < 4; ++i) {
                const Color one = sampleSource(source, sx[i], sy[i]);
                r[i] = one.r;
                g[i] = one.g;
                b[i] = one.b;
                a[i] = one.a;
            }
        }
        if (shaped) {
            a = a * m * edge;
        }
        // alphaOf, with the share of a = 255 worked out once.
        v4d alpha = a == 255 ? splat(opaque) : opacity * a / 255;
        if (luma) {
            v4d l = (0.598 * r + 1.174 * g + 0.228 * b) / 255 - 0.04;
            l = l > 0 ? l : splat(0);
            l = l < 1 ? l : splat(1);
            alpha = alpha * l;
        }
        live &= (a > 0) & (alpha > 0);
        if (!anyLane(live)) {
            continue;
        }
        alpha = live ? (alpha < 1 ? alpha : splat(1)) : splat(0);
        uint8_t* out = row + 4 * static_cast<std::ptrdiff_t>(x);
        v4i below = {-1, -1, -1, -1};
        if (n == 4) {
            std::memcpy(&below, out, 16);
        } else {
            for (int i = 0; i < n; ++i) {
                int32_t word;
                std::memcpy(&word, out + 4 * i, 4);
                below[i] = word;
            }
        }
        if (anyLane(((below >> 24) & 255) != 255)) {
            for (int i = 0; i < n; ++i) {
                if (live[i]) {
                    put(out + 4 * i, Color{r[i], g[i], b[i], a[i]}, alpha[i]);
                }
            }
            continue;
        }
        // Over opaque pixels; a share of 0 gives back the byte below exactly.
        const v4u under = __builtin_convertvector(below & 0xFFFFFF, v4u);
        const v4d keep = 1 - alpha;
        const v4i result = (below & ~0xFFFFFF) | toBytes4(r * alpha + byteOf(under, 0) * keep) |
                           toBytes4(g * alpha + byteOf(under, 8) * keep) << 8 |
                           toBytes4(b * alpha + byteOf(under, 16) * keep) << 16;
        if (n == 4) {
            std::memcpy(out, &result, 16);
        } else {
            for (int i = 0; i < n; ++i) {
                const int32_t word = result[i];
                std::memcpy(out + 4 * i, &word, 4);
            }
        }
    }
}

#undef byteOf
#undef splat

void shadeRun(const Surface& surface, const double* h, const Target& target, int32_t y, int32_t from, int32_t to,
              double opacity) {
    const DesignMap map(h, y + 0.5);
    if (surface.pixels) {
        shadeRunSource(surface, map, target, y, from, to, opacity);
    } else if (!surface.p.ellipse && !surface.p.mask) {
        shadeRunSolid(surface, map, target, y, from, to, opacity);
    } else {
        shadeRunScalar(surface, map, target, y, from, to, opacity);
    }
}

void drawEffect(const brv_fx& fx, const Target& target, int32_t y0, int32_t y1, double opacity, bool luma) {
    const Color tint = colorOf(fx.argb);
    // The tint is one colour: its share depends only on the image value.
    double share[256];
    for (int v = 0; v < 256; ++v) {
        share[v] = alphaOf(tint, v * opacity / 255, luma);
    }
    // Inside the shape the image is 255: over an opaque pixel each byte then follows from the
    // byte below.
    uint8_t full[3][256];
    for (int d = 0; d < 256; ++d) {
        full[0][d] = toByte(tint.r * share[255] + d * (1 - share[255]));
        full[1][d] = toByte(tint.g * share[255] + d * (1 - share[255]));
        full[2][d] = toByte(tint.b * share[255] + d * (1 - share[255]));
    }
    const bool fullDraws = share[255] > 0;
    const int32_t from = std::max(fx.y, y0);
    const int32_t to = std::min(fx.y + fx.height, y1);
    for (int32_t y = from; y < to; ++y) {
        const uint8_t* row = fx.image + static_cast<std::size_t>(y - fx.y) * static_cast<std::size_t>(fx.width);
        uint8_t* out = target.at(fx.x, y);
        for (int32_t i = 0; i < fx.width; ++i) {
            const uint8_t value = row[i];
            if (value == 0) {
                continue;
            }
            uint8_t* px = out + 4 * static_cast<std::ptrdiff_t>(i);
            if (value == 255 && px[3] == 255) {
                if (fullDraws) {
                    px[0] = full[0][px[0]];
                    px[1] = full[1][px[1]];
                    px[2] = full[2][px[2]];
                }
            } else if (share[value] > 0) {
                put(px, tint, share[value]);
            }
        }
    }
}

// One cell's edges, with the inside test of a point and the "near an outline edge" test.
struct CellEdges {
    brv_point q[4];
    brv_point e[4];
    double length[4];
    bool outline[4];
    double s;
    bool finite;

    explicit CellEdges(const brv_cell& cell) {
        finite = true;
        for (int k = 0; k < 4; ++k) {
            q[k] = cell.dst[k];
            const brv_point& next = cell.dst[(k + 1) % 4];
            e[k] = brv_point{next.x - q[k].x, next.y - q[k].y};
            length[k] = std::sqrt(e[k].x * e[k].x + e[k].y * e[k].y);
            outline[k] = cell.outline[k] != 0;
            finite = finite && std::isfinite(e[k].x) && std::isfinite(e[k].y) && std::isfinite(length[k]);
        }
        const double cross = e[0].x * (q[2].y - q[0].y) - e[0].y * (q[2].x - q[0].x);
        s = cross < 0 ? -1 : 1;
    }

    double edge(int k, double x, double y) const { return s * (e[k].x * (y - q[k].y) - e[k].y * (x - q[k].x)); }
    bool near(int k, double value) const { return outline[k] && length[k] > 0 && std::fabs(value) / length[k] < 0.75; }
    // Inside this edge and not near it: true on a run of consecutive pixels of a row, since the
    // edge value only grows (or only falls) along the row.
    bool clear(int k, int32_t x, double py) const {
        const double value = edge(k, x + 0.5, py);
        return !(value < 0) && !near(k, value);
    }

    // 0 (skip) to 1 for the pixel whose centre is (px, py). An edge shared with a neighbouring
    // cell gives the whole pixel to the cell holding its centre; only the layer's outline is
    // supersampled, so cells meeting at the outline leave no notch between them.
    double coverage(double px, double py) const {
        bool outside = false;
        bool nearAny = false;
        for (int k = 0; k < 4; ++k) {
            const double value = edge(k, px, py);
            if (!outline[k] && value < 0) {
                return 0;
            }
            outside = outside || value < 0;
            nearAny = nearAny || near(k, value);
        }
        if (!nearAny) {
            return outside ? 0 : 1;
        }
        // Each edge value only grows or only falls with x and with y, in floating point too, so
        // its extremes over the 16 samples lie at the four corner samples: when they agree on
        // every outline edge the samples need no counting.
        const double left = px - 0.5 + 0.125;
        const double right = px - 0.5 + 0.125 + 0.25 * 3;
        const double top = py - 0.5 + 0.125;
        const double bottom = py - 0.5 + 0.125 + 0.25 * 3;
        bool all = true;
        for (int k = 0; k < 4; ++k) {
            if (!outline[k]) {
                continue;
            }
            const double a = edge(k, left, top);
            const double b = edge(k, right, top);
            const double c = edge(k, left, bottom);
            const double d = edge(k, right, bottom);
            if (a < 0 && b < 0 && c < 0 && d < 0) {
                return 0;  // every sample outside this edge
            }
            all = all && a >= 0 && b >= 0 && c >= 0 && d >= 0;
        }
        if (all) {
            return 1;
        }
        int inside = 0;
        for (int j = 0; j < 4; ++j) {
            for (int i = 0; i < 4; ++i) {
                const double sx = px - 0.5 + 0.125 + 0.25 * i;
                const double sy = py - 0.5 + 0.125 + 0.25 * j;
                bool in = true;
                for (int k = 0; k < 4 && in; ++k) {
                    in = !outline[k] || edge(k, sx, sy) >= 0;
                }
                inside += in ? 1 : 0;
            }
        }
        return inside / 16.0;
    }
};

// The pixels from..to (exclusive) of a row that are inside every edge and near none of the
// outline edges: one sample each, no supersampling.
void clearRun(const CellEdges& c, int32_t from, int32_t to, double py, int32_t& runFrom, int32_t& runTo) {
    runFrom = from;
    runTo = to;
    narrowRun(runFrom, runTo, 4, [&](int k, int32_t x) { return c.clear(k, x, py); });
}

void drawCell(const Surface& surface, const brv_cell& cell, const Target& target, int32_t y0, int32_t y1) {
    const int32_t rowFrom = std::max(cell.y0, y0);
    const int32_t rowTo = std::min(cell.y1, y1);
    if (cell.x0 >= cell.x1 || rowFrom >= rowTo) {
        return;
    }
    const CellEdges edges(cell);
    const double* h = cell.inverse.m;
    const double opacity = surface.p.opacity;
    for (int32_t y = rowFrom; y < rowTo; ++y) {
        const double py = y + 0.5;
        // Pixels outside an inner edge belong to the neighbouring cell: only the span inside
        // every inner edge is looked at.
        int32_t spanFrom = cell.x0;
        int32_t spanTo = cell.x1;
        int32_t runFrom = cell.x0;
        int32_t runTo = cell.x0;
        if (edges.finite) {
            narrowRun(spanFrom, spanTo, 4,
                      [&](int k, int32_t x) { return edges.outline[k] || !(edges.edge(k, x + 0.5, py) < 0); });
            clearRun(edges, spanFrom, spanTo, py, runFrom, runTo);
        }
        // Neighbouring pixels of one coverage are shaded as one run: the clear run at full
        // coverage, the pixels around it inside or near the outline, supersampled near it.
        int32_t from = spanFrom;
        int32_t to = spanFrom;
        double share = 0;
        const auto add = [&](int32_t x0, int32_t x1, double coverage) {
            if (x0 == to && coverage == share) {
                to = x1;
                return;
            }
            if (from < to) {
                shadeRun(surface, h, target, y, from, to, opacity * share);
            }
            from = x0;
            to = x1;
            share = coverage;
        };
        for (int32_t x = spanFrom; x < spanTo; ++x) {
            if (x == runFrom && runFrom < runTo) {
                add(runFrom, runTo, 1);
                x = runTo - 1;
                continue;
            }
            const double coverage = edges.coverage(x + 0.5, py);
            if (coverage > 0) {
                add(x, x + 1, coverage);
            }
        }
        if (from < to) {
            shadeRun(surface, h, target, y, from, to, opacity * share);
        }
    }
}

void drawPolygon(const Surface& surface, const Target& target, int32_t y0, int32_t y1) {
    const brv_prep& p = surface.p;
    double opacityOf[256];
    for (int c = 0; c < 256; ++c) {
        opacityOf[c] = c * p.opacity / 255;
    }
    const int32_t from = std::max(p.silhouette_y, y0);
    const int32_t to = std::min(p.silhouette_y + p.silhouette_height, y1);
    for (int32_t y = from; y < to; ++y) {
        const uint8_t* row = p.silhouette + static_cast<std::size_t>(y - p.silhouette_y) *
                                                static_cast<std::size_t>(p.silhouette_width);
        const double v = (y + 0.5 - p.box_y) / p.box_scale;
        uint8_t* out = target.at(p.silhouette_x, y);
        for (int32_t i = 0; i < p.silhouette_width; ++i) {
            if (row[i] == 0) {
                continue;
            }
            const double u = (p.silhouette_x + i + 0.5 - p.box_x) / p.box_scale;
            Color color;
            if (u >= 0 && u < 1280 && v >= 0 && v < 720 && surface.color(u, v, color)) {
                blend(out + 4 * static_cast<std::ptrdiff_t>(i), color, opacityOf[row[i]], p.luma);
            }
        }
    }
}

void drawLayer(const brv_prep& p, const Target& target, int32_t y0, int32_t y1) {
    for (int32_t i = 0; i < p.below_count; ++i) {
        drawEffect(p.below[i], target, y0, y1, p.opacity, p.luma);
    }
    const Surface surface(p);
    if (p.polygon) {
        if (p.silhouette) {
            drawPolygon(surface, target, y0, y1);
        }
    } else {
        for (int32_t c = 0; c < p.cell_count; ++c) {
            drawCell(surface, p.cells[c], target, y0, y1);
        }
    }
    for (int32_t i = 0; i < p.above_count; ++i) {
        drawEffect(p.above[i], target, y0, y1, p.opacity, p.luma);
    }
}

// The output pixels a layer can touch: its cells or silhouette and its effect images.
struct Rect {
    int32_t x0, y0, x1, y1;
    void add(int32_t ax0, int32_t ay0, int32_t ax1, int32_t ay1) {
        if (ax0 >= ax1 || ay0 >= ay1) {
            return;
        }
        x0 = std::min(x0, ax0);
        y0 = std::min(y0, ay0);
        x1 = std::max(x1, ax1);
        y1 = std::max(y1, ay1);
    }
};

Rect reachOf(const brv_prep& p) {
    Rect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    if (p.polygon) {
        r.add(p.silhouette_x, p.silhouette_y, p.silhouette_x + p.silhouette_width,
              p.silhouette_y + p.silhouette_height);
    }
    for (int32_t c = 0; c < p.cell_count; ++c) {
        r.add(p.cells[c].x0, p.cells[c].y0, p.cells[c].x1, p.cells[c].y1);
    }
    for (int32_t i = 0; i < p.below_count; ++i) {
        r.add(p.below[i].x, p.below[i].y, p.below[i].x + p.below[i].width, p.below[i].y + p.below[i].height);
    }
    for (int32_t i = 0; i < p.above_count; ++i) {
        r.add(p.above[i].x, p.above[i].y, p.above[i].x + p.above[i].width, p.above[i].y + p.above[i].height);
    }
    return r;
}

struct Frame {
    const brv_prep* preps;  // one record a layer, drawn where `drawable` is set
    const bool* drawable;
    int32_t count;
    uint8_t* rgba;
    int32_t width;
    std::ptrdiff_t stride;
    int32_t bandRows;  // the most rows a job draws at a time
};

// A group is drawn whole into a clear band buffer at full opacity, then laid over the output
// at the layer's opacity and luma key, so its parts do not show through one another. Only the
// rows and columns the layer can reach are cleared and composited: elsewhere the buffer stays
// clear and would change nothing.
void drawGroup(const Frame& f, const brv_prep& p, int32_t y0, int32_t y1, uint8_t*& band) {
    const Target output{f.rgba, f.stride, 0};
    if (!band) {
        band = static_cast<uint8_t*>(std::malloc(static_cast<std::size_t>(f.bandRows) * static_cast<std::size_t>(f.stride)));
    }
    if (!band) {
        drawLayer(p, output, y0, y1);  // no memory for the group: its parts straight onto the output
        return;
    }
    const Rect reach = reachOf(p);
    const int32_t rowFrom = std::max(reach.y0, y0);
    const int32_t rowTo = std::min(reach.y1, y1);
    const int32_t colFrom = std::max(reach.x0, 0);
    const int32_t colTo = std::min(reach.x1, f.width);
    if (rowFrom >= rowTo || colFrom >= colTo) {
        return;
    }
    const Target buffer{band, f.stride, y0};
    for (int32_t y = rowFrom; y < rowTo; ++y) {
        std::memset(buffer.at(colFrom, y), 0, static_cast<std::size_t>(colTo - colFrom) * 4);
    }
    brv_prep whole = p;
    whole.opacity = 1;
    whole.luma = false;
    drawLayer(whole, buffer, rowFrom, rowTo);
    for (int32_t y = rowFrom; y < rowTo; ++y) {
        const uint8_t* in = buffer.at(colFrom, y);
        uint8_t* out = output.at(colFrom, y);
        for (int32_t x = colFrom; x < colTo; ++x, in += 4, out += 4) {
            if (in[3] != 0) {
                blend(out, Color{static_cast<double>(in[0]), static_cast<double>(in[1]), static_cast<double>(in[2]),
                                 static_cast<double>(in[3])},
                      p.opacity, p.luma);
            }
        }
    }
}

// Rows y0..y1 (exclusive): cleared to opaque black, then every layer bottom to top.
void drawRows(const Frame& f, int32_t y0, int32_t y1, uint8_t*& band) {
    const uint8_t black[4] = {0, 0, 0, 255};
    for (int32_t y = y0; y < y1; ++y) {
        uint8_t* row = f.rgba + static_cast<std::ptrdiff_t>(y) * f.stride;
        for (int32_t x = 0; x < f.width; ++x) {
            std::memcpy(row + 4 * static_cast<std::ptrdiff_t>(x), black, 4);
        }
    }
    const Target output{f.rgba, f.stride, 0};
    for (int32_t i = 0; i < f.count; ++i) {
        if (!f.drawable[i]) {
            continue;
        }
        if (f.preps[i].group) {
            drawGroup(f, f.preps[i], y0, y1, band);
        } else {
            drawLayer(f.preps[i], output, y0, y1);
        }
    }
}

// Rows are drawn in stripes that each thread takes in turn, the next one not yet taken, until
// none is left: layers seldom cover the frame evenly and threads seldom get their cores evenly,
// so no thread waits on another's share. Each stripe is drawn by one thread, into its rows and
// that thread's band buffer (one stripe high).
class Stripes {
public:
    Stripes(int32_t jobs, int32_t height)
        : rows(std::min<int32_t>(stripeRows, static_cast<int32_t>((int64_t{height} + jobs - 1) / jobs))), height_(height) {}

    void run(const Frame& f) noexcept {
        uint8_t* band = nullptr;
        for (int64_t y0 = int64_t{next_++} * rows; y0 < height_; y0 = int64_t{next_++} * rows) {
            const auto from = static_cast<int32_t>(y0);
            drawRows(f, from, std::min(from + rows, height_), band);
        }
        std::free(band);
    }
    bool hasWork(int32_t job) const { return int64_t{job} * rows < height_; }

    const int32_t rows;

private:
    int32_t height_;
    std::atomic<int32_t> next_{0};
};

// The layers of a frame are prepared by every thread that draws it, each taking the next layer
// not yet taken, before any of them draws: masks and effect images of a cold frame are then
// made side by side. The records keep the layers' order whoever prepares them.
class Preparation {
public:
    Preparation(const brv_resolved* layers, int32_t count, const brv_sources* sources, int32_t width, int32_t height,
                brv_cache* cache, brv_prep* records, bool* drawable)
        : layers_(layers),
          count_(count),
          sources_(sources),
          width_(width),
          height_(height),
          cache_{cache, &lock_},
          records_(records),
          drawable_(drawable),
          left_(count) {}

    // Prepares layers until none is left to take.
    void help() noexcept {
        for (int32_t i = next_++; i < count_; i = next_++) {
            drawable_[i] = prepareShared(&records_[i], &layers_[i], sources_, width_, height_, cache_);
            if (!drawable_[i]) {
                brv_prep_free(&records_[i]);
            }
            left_.count_down();
        }
    }
    // Returns once every layer is prepared.
    void wait() const noexcept { left_.wait(); }

private:
    const brv_resolved* layers_;
    int32_t count_;
    const brv_sources* sources_;
    int32_t width_;
    int32_t height_;
    std::mutex lock_;
    SharedCache cache_;
    brv_prep* records_;
    bool* drawable_;
    std::atomic<int32_t> next_{0};
    mutable std::latch left_;
};

}  // namespace
}  // namespace brv

extern "C" {

void brv_render_frame(const brv_resolved* layers, int32_t count, const brv_sources* sources, uint8_t* rgba,
                      int32_t width, int32_t height, int32_t stride, int32_t threads, brv_cache* cache) {
    if (!rgba || width < 1 || height < 1 || stride < static_cast<int64_t>(width) * 4) {
        return;
    }
    const int32_t layerCount = layers ? std::max(count, 0) : 0;
    const auto slots = static_cast<std::size_t>(std::max(layerCount, 1));
    auto* preps = static_cast<brv_prep*>(std::calloc(slots, sizeof(brv_prep)));
    auto* drawable = static_cast<bool*>(std::calloc(slots, sizeof(bool)));
    const int32_t prepared = preps && drawable ? layerCount : 0;
    brv::Preparation preparation(layers, prepared, sources, width, height, cache, preps, drawable);
    const int32_t t = std::min(std::max(threads, 1), height);
    const int32_t jobs = std::min(t, brv::maxJobs);
    brv::Stripes stripes(jobs, height);
    const brv::Frame frame{preps, drawable, prepared, rgba, width, stride, stripes.rows};
    if (t == 1) {
        preparation.help();
        stripes.run(frame);
    } else {
        // The calling thread prepares and draws beside its workers; a worker that cannot be
        // started leaves its share to the others and to this thread.
        std::vector<std::thread> workers;
        brv::guarded([&] { workers.reserve(static_cast<std::size_t>(jobs)); });
        for (int32_t k = 0; k < jobs && stripes.hasWork(k) && workers.size() < workers.capacity(); ++k) {
            try {
                workers.emplace_back([&preparation, &stripes, &frame] {
                    preparation.help();
                    preparation.wait();
                    stripes.run(frame);
                });
            } catch (const std::system_error&) {
                break;
            }
        }
        preparation.help();
        preparation.wait();
        stripes.run(frame);
        for (std::thread& worker : workers) {
            worker.join();
        }
    }
    for (int32_t i = 0; i < prepared; ++i) {
        if (drawable[i]) {
            brv_prep_free(&preps[i]);
        }
    }
    std::free(preps);
    std::free(drawable);
}

}  // extern "C"
