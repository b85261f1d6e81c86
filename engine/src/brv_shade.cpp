// Runs of pixels of one row of a layer, for the CPU frame renderer. The content bounds of a run
// are settled for whole stretches from exact end points; inside them sources are sampled and
// every colour blended in fixed point, four pixels at a time (brv_fixed.h). Pixels whose answer
// hangs on rounding, and layers too large for the fixed-point lanes, go through the formulas in
// double precision one pixel at a time.
#include "brv_shade.h"
#include "brv_fixed.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace brv {
namespace {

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

// One colour at one share over the n pixels at `row`: over opaque pixels in fixed point (a share
// of 1 gives the colour itself), over others exactly.
__attribute__((target_clones("avx2", "default"))) void fillRun(uint8_t* row, int32_t n, const Color& c,
                                                               double alpha) {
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
        return insideContent(k, test, u, v);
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

// The source point of a row from the first texel centre, in 16-bit fractions, as ratios of
// linear functions of the pixel centre px: (x[0] px + x[1]) / (w[0] px + w[1]), and so for y.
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
        if (blendOpaque(out, n, c01, c23, shares)) {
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

}  // namespace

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

double sharePerOpacity(const Color& c, bool luma) {
    return c.a / 255 * (luma ? lumaOf(c) : 1);
}


__attribute__((target_clones("avx2", "default"))) void blendValues(uint8_t* out, const uint8_t* values, int32_t n,
                                                                   const Color& c, double perValue,
                                                                   const double exact[256]) {
    const auto exactly = [&](int32_t i) {
        if (exact[values[i]] > 0) {
            put(out + 4 * static_cast<std::ptrdiff_t>(i), c, exact[values[i]]);
        }
    };
#if defined(__SSE2__)
    using namespace fixed;
    const __m128i colour = colourOf(c.r, c.g, c.b);
    const __m128i zero = _mm_setzero_si128();
    const v4f per = v4f{} + static_cast<float>(perValue);
    // Four pixels from i, the first k of them.
    const auto four = [&](int32_t i, int k) {
        uint32_t bytes = 0;
        std::memcpy(&bytes, values + i, static_cast<std::size_t>(k));
        if (bytes == 0) {
            return;
        }
        const __m128i words =
            _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int32_t>(bytes)), zero), zero);
        const v4f share = __builtin_convertvector((v4i)words, v4f) * per;
        if (!blendOpaque(out + 4 * static_cast<std::ptrdiff_t>(i), k, colour, colour, shareWords(share))) {
            for (int j = 0; j < k; ++j) {
                exactly(i + j);
            }
        }
    };
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        // Sixteen values of 0 draw nothing.
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i)), zero)) !=
            0xFFFF) {
            four(i, 4);
            four(i + 4, 4);
            four(i + 8, 4);
            four(i + 12, 4);
        }
    }
    for (; i < n; i += 4) {
        four(i, std::min(4, n - i));
    }
#else
    for (int32_t i = 0; i < n; ++i) {
        exactly(i);
    }
    (void)perValue;
#endif
}

__attribute__((target_clones("avx2", "default"))) void composite(uint8_t* out, const uint8_t* in, int32_t n,
                                                                 double opacity, bool luma) {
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
        const __m128i c01 = lowColours(colours);
        const __m128i c23 = highColours(colours);
        v4f share = __builtin_convertvector(alphas, v4f) * perAlpha;
        if (luma) {
            share = keyed(share, c01, c23);
        }
        if (!blendOpaque(out + 4 * static_cast<std::ptrdiff_t>(x), k, c01, c23, shareWords(share))) {
            for (int i = 0; i < k; ++i) {
                exactly(x + i);
            }
        }
    }
#else
    for (int32_t x = 0; x < n; ++x) {
        exactly(x);
    }
#endif
}


}  // namespace brv
