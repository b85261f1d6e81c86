// The CPU frame renderer: the prepared layers of one frame drawn into straight-alpha RGBA8 on
// worker threads that each write only their own rows. It gives the picture the GPU draw list
// describes: design surface, cover fit, content transform, ellipse edge, mask,
// silhouette, effect images, luma key, opacity and group compositing.
#include "brivon_engine.h"
#include "brv_guard.h"
#include "brv_fixed.h"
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

// Any layer, one pixel at a time, in double precision.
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

// One colour at one share over the n pixels at `row`: over opaque pixels in fixed point (a share
// of 1 gives the colour itself), over others exactly.
void fillRun(uint8_t* row, int32_t n, const Color& c, double alpha) {
#if defined(__SSE2__)
    using namespace fixed;
    const __m128i colour = colourOf(c.r, c.g, c.b);
    const v4i shares = shareWords(v4f{} + static_cast<float>(alpha));
    const __m128i whole = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u | static_cast<uint32_t>(c.b + 0.5) << 16 |
                                                              static_cast<uint32_t>(c.g + 0.5) << 8 |
                                                              static_cast<uint32_t>(c.r + 0.5)));
    const auto four = [&](uint8_t* at, int k) {
        const __m128i under = loadPixels(at, k);
        if (!allOpaque(under)) {
            for (int i = 0; i < k; ++i) {
                put(at + 4 * i, c, alpha);
            }
        } else if (alpha == 1) {
            storePixels(at, k, whole);
        } else {
            storePixels(at, k, mixOpaque(under, colour, colour, shares));
        }
    };
    int32_t x = 0;
    for (; x + 4 <= n; x += 4) {
        four(row + 4 * static_cast<std::ptrdiff_t>(x), 4);
    }
    if (x < n) {
        four(row + 4 * static_cast<std::ptrdiff_t>(x), n - x);
    }
#else
    for (int32_t x = 0; x < n; ++x) {
        put(row + 4 * static_cast<std::ptrdiff_t>(x), c, alpha);
    }
#endif
}

// A solid colour without mask or ellipse, unturned over an affine cell: one share for the whole
// run, and each content coordinate only grows or only falls along the row (in floating point
// too), so the pixels showing content are one run, found once.
void shadeRunSolid(const Surface& surface, const DesignMap& map, const Target& target, int32_t y, int32_t from,
                   int32_t to, double opacity) {
    const Color& c = surface.solid;
    const double alpha = alphaOf(c, opacity, surface.p.luma);
    if (!(alpha > 0)) {
        return;
    }
    const double* k = surface.p.inv_content;
    narrowRun(from, to, 4, [&](int test, int32_t x) {
        double u;
        double v;
        map.at(x + 0.5, u, v);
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
    });
    if (from < to) {
        fillRun(target.at(from, y), to - from, c, alpha);
    }
}

// The exact content and source points of shadeRunScalar at one pixel of a row, with bounds on
// how far rounding may have moved them from the real values.
struct MappedPoint {
    double w;  // the homography's denominator, 1 for an affine cell
    double qx, qy, sx, sy;
    double qError, sError;
    bool finite;
};

// Whether the bounds on the content (and source) point hold at all pixels of a stretch of a
// row, at none, or at some.
enum class Reach { all, none, some };

// A row of a cell of a layer whose colour goes through its content mapping: sources with
// pixels, and solids with a mask or an ellipse.
struct MappedRow {
    const Surface& surface;
    const DesignMap& map;
    bool sampled;  // the source point must lie inside the source too
    double width;
    double height;

    MappedPoint at(int32_t x) const {
        const brv_prep& p = surface.p;
        const double* h = map.h;
        const double* k = p.inv_content;
        const double px = x + 0.5;
        double u;
        double v;
        map.at(px, u, v);
        MappedPoint o;
        o.w = map.affine ? 1 : h[6] * px + map.wy + h[8];
        o.qx = k[0] * u + k[1] * v + k[2];
        o.qy = k[3] * u + k[4] * v + k[5];
        o.sx = sampled ? (o.qx - p.cover_x) * surface.coverScale : 0;
        o.sy = sampled ? (o.qy - p.cover_y) * surface.coverScale : 0;
        // Each value is rounded from terms no larger than these sizes, a few units in their
        // last place at a time; 1e-12 of the sizes is thousands of such units.
        const double tw = map.affine ? 0 : std::fabs(h[6] * px) + std::fabs(map.wy) + std::fabs(h[8]);
        const double tu =
            (std::fabs(h[0] * px) + std::fabs(map.uy) + std::fabs(h[2]) + std::fabs(u) * tw) / std::fabs(o.w) +
            std::fabs(u);
        const double tv =
            (std::fabs(h[3] * px) + std::fabs(map.vy) + std::fabs(h[5]) + std::fabs(v) * tw) / std::fabs(o.w) +
            std::fabs(v);
        const double tq = std::max(std::fabs(k[0]) * tu + std::fabs(k[1]) * tv + std::fabs(k[2]),
                                   std::fabs(k[3]) * tu + std::fabs(k[4]) * tv + std::fabs(k[5]));
        const double ts =
            sampled ? (tq + std::max(std::fabs(p.cover_x), std::fabs(p.cover_y))) * std::fabs(surface.coverScale) : 0;
        o.qError = 1e-12 * tq;
        o.sError = 1e-12 * ts;
        o.finite = std::isfinite(o.qError) && std::isfinite(o.sError) && std::isfinite(o.qx) &&
                   std::isfinite(o.qy) && std::isfinite(o.sx) && std::isfinite(o.sy);
        return o;
    }

    // Between two pixels of a row where w keeps its sign, each point is a ratio of linear
    // functions of x, so it only grows or only falls: its real values lie between those at the
    // ends, and the rounded ones within the error bound of them.
    Reach reach(const MappedPoint& a, const MappedPoint& b) const {
        if (!a.finite || !b.finite || !((a.w > 0 && b.w > 0) || (a.w < 0 && b.w < 0))) {
            return Reach::some;
        }
        bool all = true;
        bool none = false;
        const auto bound = [&](double va, double vb, double limit, double margin) {
            const double low = std::min(va, vb);
            const double high = std::max(va, vb);
            none = none || high < -margin || low >= limit + margin;
            all = all && low >= margin && high < limit - margin;
        };
        const double qMargin = 3 * std::max(a.qError, b.qError);
        bound(a.qx, b.qx, 1280, qMargin);
        bound(a.qy, b.qy, 720, qMargin);
        if (sampled) {
            const double sMargin = 3 * std::max(a.sError, b.sError);
            bound(a.sx, b.sx, width, sMargin);
            bound(a.sy, b.sy, height, sMargin);
        }
        return none ? Reach::none : all ? Reach::all : Reach::some;
    }
};

using v4d = double __attribute__((vector_size(32)));
using v4l = int64_t __attribute__((vector_size(32)));
using fixed::v4f;
using fixed::v4i;

#define splat(v) (v4d{} + (v))

#if defined(__SSE2__)

// Source points in 16-bit fractions of a texel, bilinear weights in 14-bit fractions whose four
// always add up to exactly 1, so a flat area keeps its colour.
constexpr int pointBits = 16;
constexpr int weightBits = 14;
constexpr int32_t fullAlpha = 255 << weightBits;

// One pixel's bilinear sample as four 32-bit sums R, G, B, A of 14-bit fractions: the texel pair
// at `at` and the pair `below` bytes under it, each weighted by the lane's pair of 16-bit weights
// (left, right) in `top` and `bottom`.
template <int lane>
BRV_INLINE __m128i bilinear(const uint8_t* at, std::ptrdiff_t below, __m128i top, __m128i bottom) {
    const __m128i zero = _mm_setzero_si128();
    __m128i upper = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
    __m128i lower = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + below));
    // The left and right texel of each channel side by side, widened to words.
    upper = _mm_unpacklo_epi8(_mm_unpacklo_epi8(upper, _mm_srli_si128(upper, 4)), zero);
    lower = _mm_unpacklo_epi8(_mm_unpacklo_epi8(lower, _mm_srli_si128(lower, 4)), zero);
    return _mm_add_epi32(_mm_madd_epi16(upper, _mm_shuffle_epi32(top, lane * 0x55)),
                         _mm_madd_epi16(lower, _mm_shuffle_epi32(bottom, lane * 0x55)));
}

// Sums of 14-bit fractions to 7-bit ones, rounded, two pixels packed as eight words.
BRV_INLINE __m128i colourWords(__m128i first, __m128i second) {
    const __m128i half = _mm_set1_epi32(1 << (weightBits - fixed::colourBits - 1));
    return _mm_packs_epi32(_mm_srli_epi32(_mm_add_epi32(first, half), weightBits - fixed::colourBits),
                           _mm_srli_epi32(_mm_add_epi32(second, half), weightBits - fixed::colourBits));
}

// The source point of a row from the first texel centre, in 16-bit fractions, as a ratio of
// linear functions of the pixel centre x: (x·a + b) / (w·a + b) for x[], y[] and w[].
struct SourceSteps {
    double x[2], y[2], w[2];

    explicit SourceSteps(const MappedRow& r) {
        const brv_prep& p = r.surface.p;
        const double* h = r.map.h;
        const double* k = p.inv_content;
        // The design point is (u, v) / w with u = h0 x + cu, v = h3 x + cv, w = h6 x + cw.
        const double cu = r.map.uy + h[2];
        const double cv = r.map.vy + h[5];
        w[0] = r.map.affine ? 0 : h[6];
        w[1] = r.map.affine ? 1 : r.map.wy + h[8];
        const double scale = r.surface.coverScale * (1 << pointBits);
        const double half = 1 << (pointBits - 1);
        const auto compose = [&](const double* row, double cover, double out[2]) {
            const double offset = cover * scale + half;
            out[0] = (row[0] * h[0] + row[1] * h[3] + row[2] * w[0]) * scale - offset * w[0];
            out[1] = (row[0] * cu + row[1] * cv + row[2] * w[1]) * scale - offset * w[1];
        };
        compose(k, p.cover_x, x);
        compose(k + 3, p.cover_y, y);
    }

    // How far rounding may take the stepped point at pixel centres from..to: a few units in
    // the last place of the terms, over w.
    double error(int32_t from, int32_t to) const {
        const double reach = std::max(std::fabs(from + 0.5), std::fabs(to + 0.5));
        const double terms = (std::fabs(x[0]) + std::fabs(y[0])) * reach + std::fabs(x[1]) + std::fabs(y[1]);
        const double low = std::min(std::fabs(w[0] * (from + 0.5) + w[1]), std::fabs(w[0] * (to + 0.5) + w[1]));
        return 1e-12 * terms / low;
    }
};

// Pixels from..to (exclusive) of a row that all show the layer's content, four at a time. The
// design point, the mask's texel and the source point are worked out in double precision as in
// shadeRunScalar; sampling and blending are in fixed point. Texels whose alpha is not full are
// sampled exactly, and pixels over a see-through destination blended exactly. Lanes that draw
// nothing get a share of 0, which gives back the byte below.
template <bool sampled>
BRV_INLINE void shadeInside(const MappedRow& r, const Target& target, int32_t y, int32_t from, int32_t to,
                            double opacity) {
    using namespace fixed;
    const Surface& surface = r.surface;
    const brv_prep& p = surface.p;
    const bool luma = p.luma;
    const bool ellipse = p.ellipse;
    const uint8_t* mask = p.mask;
    // The maps' numbers as locals: stores through the output rows could otherwise alias them.
    const double h0 = r.map.h[0], h2 = r.map.h[2], h3 = r.map.h[3], h5 = r.map.h[5];
    const double h6 = r.map.h[6], h8 = r.map.h[8];
    const double uy = r.map.uy, vy = r.map.vy, wy = r.map.wy;
    const bool affine = r.map.affine;
    const bool shaped = ellipse || mask;
    const brv_source* source = p.source;
    const v4d lastX = splat(sampled ? (source->width - 1) * double{1 << pointBits} : 0);
    const v4d lastY = splat(sampled ? (source->height - 1) * double{1 << pointBits} : 0);
    const v4i lastPair = v4i{} + (sampled ? source->width - 2 : 0);
    const v4i lastRowPair = v4i{} + (sampled ? std::max(source->height - 2, 0) : 0);
    const int32_t stride = sampled ? source->width * 4 : 0;
    const std::ptrdiff_t below = sampled && source->height > 1 ? stride : 0;
    const uint8_t* pixels = sampled ? source->pixels : nullptr;
    // A solid's share before mask and ellipse, its luma key included; a source's for full alpha.
    const v4f fullShare = v4f{} + static_cast<float>(sampled ? opacity : alphaOf(surface.solid, opacity, luma));
    const auto sharePerSum = static_cast<float>(opacity / fullAlpha);
    const __m128i one = _mm_set1_epi32(1 << weightBits);
    const __m128i alphaWords = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
    const __m128i solid = colourOf(surface.solid.r, surface.solid.g, surface.solid.b);
    const v4i lanesOf[5] = {{0, 0, 0, 0}, {-1, 0, 0, 0}, {-1, -1, 0, 0}, {-1, -1, -1, 0}, {-1, -1, -1, -1}};
    uint8_t* row = target.at(0, y);
    v4d px = splat(from) + v4d{0.5, 1.5, 2.5, 3.5};
    // The source point from the first texel centre, in 16-bit fractions, times w: linear in x,
    // stepped along the row.
    const SourceSteps steps(r);
    if (sampled && !(steps.error(from, to) < 1)) {
        // Terms too large for the stepped point to stay within a small part of a texel.
        shadeRunScalar(surface, r.map, target, y, from, to, opacity);
        return;
    }
    v4d pointX = steps.x[0] * px + steps.x[1];
    v4d pointY = steps.y[0] * px + steps.y[1];
    v4d pointW = steps.w[0] * px + steps.w[1];
    const v4d stepX = splat(4 * steps.x[0]);
    const v4d stepY = splat(4 * steps.y[0]);
    const v4d stepW = splat(4 * steps.w[0]);
    // Four pixels from x, the first n of them drawn.
    const auto group = [&](int32_t x, int n) __attribute__((always_inline)) {
        const v4i live = lanesOf[n];
        v4d fade;
        if (shaped) {
            // The design point exactly as shadeRunScalar works it out, for the mask's texel.
            v4d u = h0 * px + uy + h2;
            v4d v = h3 * px + vy + h5;
            if (!affine) {
                const v4d rw = 1 / (h6 * px + wy + h8);
                u *= rw;
                v *= rw;
            }
            fade = splat(1);
            if (ellipse) {
                const v4d du = u / 1280 - 0.5;
                const v4d dv = v / 720 - 0.5;
                const v4d d2 = du * du + dv * dv;
                for (int i = 0; i < 4; ++i) {
                    fade[i] = std::clamp(360.5 - 720 * std::sqrt(d2[i]), 0.0, 1.0);
                }
            }
            if (mask) {
                // Lanes past the end may hold anything: they clamp to the border like NaN.
                const v4d uc = u < 1279 ? (u > 0 ? u : splat(0)) : splat(1279);
                const v4d vc = v < 719 ? (v > 0 ? v : splat(0)) : splat(719);
                const v4i at = __builtin_convertvector(vc, v4i) * 1280 + __builtin_convertvector(uc, v4i);
                const v4i value = {mask[at[0]], mask[at[1]], mask[at[2]], mask[at[3]]};
                fade *= __builtin_convertvector(value, v4d) / 255.0;
            }
        }
        v4f share = fullShare;
        __m128i c01 = solid;
        __m128i c23 = solid;
        if constexpr (sampled) {
            // Kept between the first and last texel centres: beyond them both texels of the
            // clamped pair are the edge texel, which the pair starting there gives with a
            // weight of 0 or 1 as well.
            v4d fx = pointX;
            v4d fy = pointY;
            if (!affine) {
                const v4d rw = 1 / pointW;
                fx *= rw;
                fy *= rw;
            }
            fx = fx > 0 ? (fx < lastX ? fx : lastX) : splat(0);
            fy = fy > 0 ? (fy < lastY ? fy : lastY) : splat(0);
            const v4i fixedX = __builtin_convertvector(fx, v4i);
            const v4i fixedY = __builtin_convertvector(fy, v4i);
            v4i ix = fixedX >> pointBits;
            v4i iy = fixedY >> pointBits;
            ix = ix < lastPair ? ix : lastPair;
            iy = iy < lastRowPair ? iy : lastRowPair;
            const v4i at = iy * stride + (ix << 2);
            const auto a = (__m128i)((fixedX - (ix << pointBits)) >> (pointBits - weightBits));
            const auto b = (__m128i)((fixedY - (iy << pointBits)) >> (pointBits - weightBits));
            // Both fractions fit 16 bits: their product is one multiply-add of the low words.
            const __m128i w11 = _mm_srli_epi32(
                _mm_add_epi32(_mm_madd_epi16(a, b), _mm_set1_epi32(1 << (weightBits - 1))), weightBits);
            const __m128i top = _mm_or_si128(_mm_sub_epi32(_mm_add_epi32(one, w11), _mm_add_epi32(a, b)),
                                             _mm_slli_epi32(_mm_sub_epi32(a, w11), 16));
            const __m128i bottom = _mm_or_si128(_mm_sub_epi32(b, w11), _mm_slli_epi32(w11, 16));
            const __m128i s0 = bilinear<0>(pixels + at[0], below, top, bottom);
            const __m128i s1 = bilinear<1>(pixels + at[1], below, top, bottom);
            const __m128i s2 = bilinear<2>(pixels + at[2], below, top, bottom);
            const __m128i s3 = bilinear<3>(pixels + at[3], below, top, bottom);
            c01 = colourWords(s0, s1);
            c23 = colourWords(s2, s3);
            // Opaque texels give full alpha sums; the alpha words of both packs tell at once.
            const __m128i alphas = _mm_and_si128(_mm_and_si128(c01, c23), alphaWords);
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(
                    alphas, _mm_and_si128(_mm_set1_epi16(255 << colourBits), alphaWords))) != 0xFFFF) {
                auto alphaSum = (v4i)_mm_unpackhi_epi64(_mm_unpackhi_epi32(s0, s1), _mm_unpackhi_epi32(s2, s3));
                const v4i seeThrough = (alphaSum != fullAlpha) & live;
                for (int i = 0; i < 4; ++i) {
                    if (seeThrough[i]) {
                        // Texels that are not opaque weight the colours by their alpha.
                        const MappedPoint exact = r.at(x + i);
                        const Color c = sampleSource(*source, exact.sx, exact.sy);
                        int16_t words[8];
                        std::memcpy(words, i < 2 ? &c01 : &c23, 16);
                        int16_t* w = words + 4 * (i & 1);
                        w[0] = static_cast<int16_t>(c.r * (1 << colourBits) + 0.5);
                        w[1] = static_cast<int16_t>(c.g * (1 << colourBits) + 0.5);
                        w[2] = static_cast<int16_t>(c.b * (1 << colourBits) + 0.5);
                        std::memcpy(i < 2 ? &c01 : &c23, words, 16);
                        alphaSum[i] = static_cast<int32_t>(c.a * (1 << weightBits) + 0.5);
                    }
                }
                share = __builtin_convertvector(alphaSum, v4f) * sharePerSum;
            }
            if (luma) {
                share = keyed(share, c01, c23);
            }
        }
        if (shaped) {
            share *= __builtin_convertvector(fade, v4f);
        }
        const v4i shares = shareWords(share) & live;
        uint8_t* out = row + 4 * static_cast<std::ptrdiff_t>(x);
        const __m128i under = loadPixels(out, n);
        if (allOpaque(under)) {
            storePixels(out, n, mixOpaque(under, c01, c23, shares));
            return;
        }
        int16_t words[16];
        std::memcpy(words, &c01, 16);
        std::memcpy(words + 8, &c23, 16);
        for (int i = 0; i < n; ++i) {
            if (shares[i] > 0) {
                const double toColour = 1.0 / (1 << colourBits);
                const Color c{words[4 * i] * toColour, words[4 * i + 1] * toColour, words[4 * i + 2] * toColour, 255};
                put(out + 4 * i, c, std::min<double>(share[i], 1));
            }
        }
    };
    int32_t x = from;
    for (; x + 4 <= to; x += 4, px += 4, pointX += stepX, pointY += stepY, pointW += stepW) {
        group(x, 4);
    }
    if (x < to) {
        group(x, to - x);
    }
}

__attribute__((target_clones("avx2", "default"))) void shadeSampledInside(const MappedRow& r, const Target& target,
                                                                          int32_t y, int32_t from, int32_t to,
                                                                          double opacity) {
    shadeInside<true>(r, target, y, from, to, opacity);
}

__attribute__((target_clones("avx2", "default"))) void shadeShapedInside(const MappedRow& r, const Target& target,
                                                                         int32_t y, int32_t from, int32_t to,
                                                                         double opacity) {
    shadeInside<false>(r, target, y, from, to, opacity);
}

#else

void shadeSampledInside(const MappedRow& r, const Target& target, int32_t y, int32_t from, int32_t to,
                        double opacity) {
    shadeRunScalar(r.surface, r.map, target, y, from, to, opacity);
}

void shadeShapedInside(const MappedRow& r, const Target& target, int32_t y, int32_t from, int32_t to,
                       double opacity) {
    shadeRunScalar(r.surface, r.map, target, y, from, to, opacity);
}

#endif

#undef splat

// Pixels from..to (exclusive) whose end points are `first` and `last`: stretches where every
// pixel shows the layer take the fast path, those where none does are left, and the others are
// halved until they are short enough to be worked out pixel by pixel.
void shadeStretch(const MappedRow& r, const Target& target, int32_t y, int32_t from, int32_t to,
                  const MappedPoint& first, const MappedPoint& last, double opacity) {
    constexpr int32_t shortest = 8;
    switch (r.reach(first, last)) {
    case Reach::all:
        (r.sampled ? shadeSampledInside : shadeShapedInside)(r, target, y, from, to, opacity);
        return;
    case Reach::none:
        return;
    case Reach::some:
        if (to - from <= shortest) {
            shadeRunScalar(r.surface, r.map, target, y, from, to, opacity);
            return;
        }
        const int32_t middle = from + (to - from) / 2;
        shadeStretch(r, target, y, from, middle, first, r.at(middle - 1), opacity);
        shadeStretch(r, target, y, middle, to, r.at(middle), last, opacity);
        return;
    }
}

// A layer whose colour goes through its content mapping. Sources too large for the fixed-point
// lanes go pixel by pixel.
void shadeRunMapped(const Surface& surface, const DesignMap& map, const Target& target, int32_t y, int32_t from,
                    int32_t to, double opacity) {
    if (from >= to) {
        return;
    }
    if (surface.pixels) {
        const brv_source& source = *surface.p.source;
        // Points in 16-bit fractions and byte offsets must fit the 32-bit lanes.
        constexpr int32_t largest = 1 << 15;
        if (source.width < 2 || source.width >= largest || source.height >= largest ||
            int64_t{source.width} * 4 * source.height > INT32_MAX) {
            shadeRunScalar(surface, map, target, y, from, to, opacity);
            return;
        }
    }
    const MappedRow r{surface, map, surface.pixels, surface.pixels ? static_cast<double>(surface.p.source->width) : 0,
                      surface.pixels ? static_cast<double>(surface.p.source->height) : 0};
    shadeStretch(r, target, y, from, to, r.at(from), r.at(to - 1), opacity);
}

void shadeRun(const Surface& surface, const double* h, const Target& target, int32_t y, int32_t from, int32_t to,
              double opacity) {
    const DesignMap map(h, y + 0.5);
    const double* k = surface.p.inv_content;
    if (!surface.pixels && !surface.p.ellipse && !surface.p.mask && map.affine && k[1] == 0 && k[3] == 0) {
        shadeRunSolid(surface, map, target, y, from, to, opacity);
    } else {
        shadeRunMapped(surface, map, target, y, from, to, opacity);
    }
}

// One colour blended into the n pixels at `out` as blend() does at opacity values[i] / 255 ×
// `opacity`: at the share values[i] × perValue, at most 1. Over see-through pixels exactly, with
// the shares in `exact`.
void blendValues(uint8_t* out, const uint8_t* values, int32_t n, const Color& c, double perValue,
                 const double exact[256]) {
    int32_t i = 0;
#if defined(__SSE2__)
    using namespace fixed;
    const __m128i colour = colourOf(c.r, c.g, c.b);
    const __m128i zero = _mm_setzero_si128();
    while (i < n) {
        if (n - i >= 16 && _mm_movemask_epi8(_mm_cmpeq_epi8(
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i)), zero)) == 0xFFFF) {
            i += 16;  // nothing to draw
            continue;
        }
        const int k = std::min(4, n - i);
        uint32_t four = 0;
        std::memcpy(&four, values + i, static_cast<std::size_t>(k));
        uint8_t* at = out + 4 * static_cast<std::ptrdiff_t>(i);
        if (four != 0) {
            const __m128i under = loadPixels(at, k);
            if (allOpaque(under)) {
                const __m128i words = _mm_unpacklo_epi16(
                    _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int32_t>(four)), zero), zero);
                const v4f share = __builtin_convertvector((v4i)words, v4f) * static_cast<float>(perValue);
                storePixels(at, k, mixOpaque(under, colour, colour, shareWords(share)));
            } else {
                for (int j = 0; j < k; ++j) {
                    if (exact[values[i + j]] > 0) {
                        put(at + 4 * j, c, exact[values[i + j]]);
                    }
                }
            }
        }
        i += k;
    }
#else
    for (; i < n; ++i) {
        if (exact[values[i]] > 0) {
            put(out + 4 * static_cast<std::ptrdiff_t>(i), c, exact[values[i]]);
        }
    }
#endif
    (void)perValue;
}

// The share blend() gives colour c per unit of `opacity`: its alpha and luma key.
double sharePerOpacity(const Color& c, bool luma) {
    return c.a / 255 * (luma ? lumaOf(c) : 1);
}

void drawEffect(const brv_fx& fx, const Target& target, int32_t y0, int32_t y1, double opacity, bool luma) {
    const Color tint = colorOf(fx.argb);
    // The tint is one colour: its share depends only on the image value.
    double share[256];
    for (int v = 0; v < 256; ++v) {
        share[v] = alphaOf(tint, v * opacity / 255, luma);
    }
    const double perValue = opacity / 255 * sharePerOpacity(tint, luma);
    const int32_t from = std::max(fx.y, y0);
    const int32_t to = std::min(fx.y + fx.height, y1);
    for (int32_t y = from; y < to; ++y) {
        const uint8_t* row = fx.image + static_cast<std::size_t>(y - fx.y) * static_cast<std::size_t>(fx.width);
        blendValues(target.at(fx.x, y), row, fx.width, tint, perValue, share);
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
    // About the pixel of row py where edge k passes through the centre.
    double crossing(int k, double py) const { return q[k].x + e[k].x * (py - q[k].y) / e[k].y - 0.5; }
    bool near(int k, double value) const { return outline[k] && length[k] > 0 && std::fabs(value) / length[k] < 0.75; }
    // Whether edge k leaves pixel x of the row whole: its centre inside an inner edge, or the
    // four corner samples of coverage() inside an outline edge (a centre inside and not near it
    // has them inside too). Along a row each value only grows or only falls, so this holds on
    // one run of pixels; where it holds for every edge, coverage() gives exactly 1.
    bool whole(int k, int32_t x, double py) const {
        const double px = x + 0.5;
        if (!outline[k]) {
            return !(edge(k, px, py) < 0);
        }
        const double left = px - 0.5 + 0.125;
        const double right = px - 0.5 + 0.125 + 0.25 * 3;
        const double top = py - 0.5 + 0.125;
        const double bottom = py - 0.5 + 0.125 + 0.25 * 3;
        return edge(k, left, top) >= 0 && edge(k, right, top) >= 0 && edge(k, left, bottom) >= 0 &&
               edge(k, right, bottom) >= 0;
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
        // The samples of a row of four side by side, each worked out as edge() does.
        const v4d columns = (px - 0.5 + 0.125) + v4d{0, 0.25 * 1, 0.25 * 2, 0.25 * 3};
        int64_t inside = 0;
        for (int j = 0; j < 4; ++j) {
            const double sy = py - 0.5 + 0.125 + 0.25 * j;
            v4l in = {-1, -1, -1, -1};
            for (int k = 0; k < 4; ++k) {
                if (outline[k]) {
                    in &= s * (e[k].x * (sy - q[k].y) - e[k].y * (columns - q[k].x)) >= 0;
                }
            }
            inside -= in[0] + in[1] + in[2] + in[3];
        }
        return static_cast<double>(inside) / 16.0;
    }
};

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
            const auto crossing = [&](int k) { return edges.crossing(k, py); };
            narrowRun(
                spanFrom, spanTo, 4,
                [&](int k, int32_t x) { return edges.outline[k] || !(edges.edge(k, x + 0.5, py) < 0); }, crossing);
            runFrom = spanFrom;
            runTo = spanTo;
            narrowRun(runFrom, runTo, 4, [&](int k, int32_t x) { return edges.whole(k, x, py); }, crossing);
        }
        // Neighbouring pixels of one coverage are shaded as one run: the whole run at full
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
    const double* k = p.inv_content;
    // A solid without mask or ellipse is one colour whose share follows the silhouette value.
    const bool plain = !surface.pixels && !p.ellipse && !p.mask;
    double opacityOf[256];
    double exact[256];
    for (int c = 0; c < 256; ++c) {
        opacityOf[c] = c * p.opacity / 255;
        exact[c] = alphaOf(surface.solid, opacityOf[c], p.luma);
    }
    const double perValue = p.opacity / 255 * sharePerOpacity(surface.solid, p.luma);
    const int32_t from = std::max(p.silhouette_y, y0);
    const int32_t to = std::min(p.silhouette_y + p.silhouette_height, y1);
    for (int32_t y = from; y < to; ++y) {
        const uint8_t* row = p.silhouette + static_cast<std::size_t>(y - p.silhouette_y) *
                                                static_cast<std::size_t>(p.silhouette_width);
        const double v = (y + 0.5 - p.box_y) / p.box_scale;
        uint8_t* out = target.at(p.silhouette_x, y);
        const auto uOf = [&](int32_t i) { return (p.silhouette_x + i + 0.5 - p.box_x) / p.box_scale; };
        if (plain) {
            if (!(v >= 0 && v < 720)) {
                continue;
            }
            // u and, along the row, the content point only grow or only fall, in floating point
            // too: the pixels inside the design surface and the content are one run.
            int32_t first = 0;
            int32_t last = p.silhouette_width;
            narrowRun(first, last, 6, [&](int test, int32_t i) {
                const double u = uOf(i);
                switch (test) {
                case 0:
                    return u >= 0;
                case 1:
                    return u < 1280;
                case 2:
                    return k[0] * u + k[1] * v + k[2] >= 0;
                case 3:
                    return k[0] * u + k[1] * v + k[2] < 1280;
                case 4:
                    return k[3] * u + k[4] * v + k[5] >= 0;
                default:
                    return k[3] * u + k[4] * v + k[5] < 720;
                }
            });
            if (first < last) {
                blendValues(out + 4 * static_cast<std::ptrdiff_t>(first), row + first, last - first, surface.solid,
                            perValue, exact);
            }
            continue;
        }
        for (int32_t i = 0; i < p.silhouette_width; ++i) {
            if (row[i] == 0) {
                continue;
            }
            const double u = uOf(i);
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

// The n pixels `in` blended into those at `out` at `opacity`, with their alpha and luma key.
void composite(uint8_t* out, const uint8_t* in, int32_t n, double opacity, bool luma) {
    const auto exactly = [&](int32_t x) {
        const uint8_t* c = in + 4 * static_cast<std::ptrdiff_t>(x);
        if (c[3] != 0) {
            blend(out + 4 * static_cast<std::ptrdiff_t>(x),
                  Color{static_cast<double>(c[0]), static_cast<double>(c[1]), static_cast<double>(c[2]),
                        static_cast<double>(c[3])},
                  opacity, luma);
        }
    };
#if defined(__SSE2__)
    using namespace fixed;
    const auto perAlpha = static_cast<float>(opacity / 255);
    for (int32_t x = 0; x < n; x += 4) {
        const int k = std::min(4, n - x);
        const __m128i colours = loadPixels(in + 4 * static_cast<std::ptrdiff_t>(x), k);
        const auto alphas = (v4i)_mm_srli_epi32(colours, 24);
        if (!anyLane(alphas)) {
            continue;
        }
        uint8_t* at = out + 4 * static_cast<std::ptrdiff_t>(x);
        const __m128i under = loadPixels(at, k);
        if (!allOpaque(under)) {
            for (int i = 0; i < k; ++i) {
                exactly(x + i);
            }
            continue;
        }
        const __m128i c01 = lowColours(colours);
        const __m128i c23 = highColours(colours);
        v4f share = __builtin_convertvector(alphas, v4f) * perAlpha;
        if (luma) {
            share = keyed(share, c01, c23);
        }
        storePixels(at, k, mixOpaque(under, c01, c23, shareWords(share)));
    }
#else
    for (int32_t x = 0; x < n; ++x) {
        exactly(x);
    }
#endif
}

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
        composite(output.at(colFrom, y), buffer.at(colFrom, y), colTo - colFrom, p.opacity, p.luma);
    }
}

// Rows y0..y1 (exclusive): cleared to opaque black, then every layer bottom to top.
void drawRows(const Frame& f, int32_t y0, int32_t y1, uint8_t*& band) {
    const uint8_t black[16] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    for (int32_t y = y0; y < y1; ++y) {
        uint8_t* row = f.rgba + static_cast<std::ptrdiff_t>(y) * f.stride;
        int32_t x = 0;
        for (; x + 4 <= f.width; x += 4) {
            std::memcpy(row + 4 * static_cast<std::ptrdiff_t>(x), black, 16);
        }
        for (; x < f.width; ++x) {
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
