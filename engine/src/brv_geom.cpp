// Geometry in double precision and 8-bit image operations: homographies, the mesh warp's
// interpolation, outline flattening, the anti-aliased polygon raster, blur, dilation, erosion.
// No state, no locks, no error texts: any thread may call them.
#include "brivon_engine.h"
#include "brv_geom.h"
#include "brv_guard.h"
#include "brv_numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brv {
namespace {

// A pixel index from a double that may be huge or not a number, kept inside lo..hi.
int32_t clampIndex(double v, int32_t lo, int32_t hi) {
    if (!(v > lo)) {
        return lo;
    }
    if (!(v < hi)) {
        return hi;
    }
    return static_cast<int32_t>(v);
}

double catmullRom(double p0, double p1, double p2, double p3, double s) {
    return 0.5 * (2 * p1 + (p2 - p0) * s + (2 * p0 - 5 * p1 + 4 * p2 - p3) * s * s +
                  (3 * p1 - p0 - 3 * p2 + p3) * s * s * s);
}

// Whether the cubic Hermite segment rising by d with end tangents m1 and m2 (s in 0..1) never
// turns back: its derivative keeps the sign of d, and a flat one stays flat.
bool hermiteIsMonotone(double d, double m1, double m2) {
    if (d == 0) {
        return m1 == 0 && m2 == 0;
    }
    const double sign = d > 0 ? 1 : -1;
    if (sign * m1 < 0 || sign * m2 < 0) {
        return false;
    }
    // The derivative m1 + b s + a s^2 is lowest (times sign) at s = -b / 2a when that lies inside.
    const double a = 3 * (m1 + m2 - 2 * d);
    const double b = 2 * (3 * d - 2 * m1 - m2);
    if (sign * a <= 0) {
        return true;
    }
    const double at = -b / (2 * a);
    if (!(at > 0 && at < 1)) {
        return true;
    }
    return sign * (m1 + b * at + a * at * at) >= 0;
}

// The Catmull-Rom spline through o0..o3 between o1 and o2, for one coordinate of offsets drawn
// over a base running from baseA to baseB. Where the drawn position would leave the span between
// its grid points or turn back, the tangents are cut down until it does not; elsewhere the plain
// spline.
double boundedSpline(double o0, double o1, double o2, double o3, double baseA, double baseB, double s) {
    if (s == 0) {
        return o1;
    }
    if (s == 1) {
        return o2;
    }
    const double plain = catmullRom(o0, o1, o2, o3, s);
    const double slope = baseB - baseA;
    const double a = baseA + o1;
    const double d = baseB + o2 - a;
    double m1 = (o2 - o0) / 2 + slope;
    double m2 = (o3 - o1) / 2 + slope;
    if (!std::isfinite(d) || !std::isfinite(m1) || !std::isfinite(m2) || hermiteIsMonotone(d, m1, m2)) {
        return plain;
    }
    // The tangents turned back are laid flat, then both shortened by the least share that makes
    // the segment run straight through, so that the drawing changes smoothly as a point moves.
    m1 = d > 0 ? std::max(m1, 0.0) : std::min(m1, 0.0);
    m2 = d > 0 ? std::max(m2, 0.0) : std::min(m2, 0.0);
    double keep = 1;
    if (!hermiteIsMonotone(d, m1, m2)) {
        double low = 0;
        for (int i = 0; i < 40; ++i) {
            const double mid = (low + keep) / 2;
            (hermiteIsMonotone(d, m1 * mid, m2 * mid) ? low : keep) = mid;
        }
        keep = low;
    }
    m1 *= keep;
    m2 *= keep;
    const double s2 = s * s;
    const double s3 = s2 * s;
    const double drawn = a + m1 * s + (3 * d - 2 * m1 - m2) * s2 + (m1 + m2 - 2 * d) * s3;
    return drawn - (baseA + slope * s);
}

brv_point boundedSpline(const brv_point o[4], brv_point baseA, brv_point baseB, double s) {
    return brv_point{boundedSpline(o[0].x, o[1].x, o[2].x, o[3].x, baseA.x, baseB.x, s),
                     boundedSpline(o[0].y, o[1].y, o[2].y, o[3].y, baseA.y, baseB.y, s)};
}

// floor(sum / divisor) for 0 <= sum < 2^52 without a division per pixel.
struct Divider {
    explicit Divider(int64_t d) : divisor(d), inverse(1.0 / static_cast<double>(d)) {}
    int64_t operator()(int64_t sum) const {
        int64_t q = static_cast<int64_t>(static_cast<double>(sum) * inverse);
        const int64_t rest = sum - q * divisor;
        if (rest < 0) {
            --q;
        } else if (rest >= divisor) {
            ++q;
        }
        return q;
    }
    int64_t divisor;
    double inverse;
};

// Beyond this the box is wider than any image could need; the running sums stay in 64 bits.
constexpr int64_t largestBoxRadius = int64_t{1} << 30;

// Sixteen bytes at a time: plain SSE2 on every x86-64.
using v16u = uint8_t __attribute__((vector_size(16)));

// out[i] = max (or min) of out[i] and in[i] for n bytes.
template <bool Max>
void pickInto(uint8_t* out, const uint8_t* in, std::size_t n) {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        v16u a;
        v16u b;
        std::memcpy(&a, out + i, 16);
        std::memcpy(&b, in + i, 16);
        const v16u picked = Max ? (a > b ? a : b) : (a < b ? a : b);
        std::memcpy(out + i, &picked, 16);
    }
    for (; i < n; ++i) {
        out[i] = Max ? std::max(out[i], in[i]) : std::min(out[i], in[i]);
    }
}

template <bool Max>
void pickInto(uint8_t* out, uint8_t value, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = Max ? std::max(out[i], value) : std::min(out[i], value);
    }
}

// Up to this radius a window is taken as the extreme of shifted copies, 2r passes of whole
// vectors; beyond it the van Herk / Gil-Werman block scans cost the same for every radius.
constexpr int32_t shiftedRadius = 32;

// One row, from `in` into `out`, with windows clamped to the row.
template <bool Max>
void rowShifted(uint8_t* out, const uint8_t* in, int32_t n, int32_t r) {
    std::memcpy(out, in, static_cast<std::size_t>(n));
    for (int32_t k = 1; k <= r; ++k) {
        const auto span = static_cast<std::size_t>(n - k);
        pickInto<Max>(out, in + k, span);  // the pixel k to the right
        pickInto<Max>(out + span, in[n - 1], static_cast<std::size_t>(k));
        pickInto<Max>(out + k, in, span);  // the pixel k to the left
        pickInto<Max>(out, in[0], static_cast<std::size_t>(k));
    }
}

template <bool Max>
void rowBlocks(uint8_t* out, const uint8_t* in, int32_t n, int32_t r, std::vector<uint8_t>& scratch) {
    const auto pick = [](uint8_t a, uint8_t b) { return Max ? std::max(a, b) : std::min(a, b); };
    const std::size_t padded = static_cast<std::size_t>(n) + 2 * static_cast<std::size_t>(r);
    const std::size_t block = 2 * static_cast<std::size_t>(r) + 1;
    scratch.resize(3 * padded);
    uint8_t* values = scratch.data();
    uint8_t* forward = values + padded;
    uint8_t* backward = forward + padded;
    std::memset(values, Max ? 0 : 255, padded);  // neutral padding: the window stays clamped
    std::memcpy(values + r, in, static_cast<std::size_t>(n));
    for (std::size_t start = 0; start < padded; start += block) {
        const std::size_t end = std::min(start + block, padded);
        forward[start] = values[start];
        for (std::size_t i = start + 1; i < end; ++i) {
            forward[i] = pick(forward[i - 1], values[i]);
        }
        backward[end - 1] = values[end - 1];
        for (std::size_t i = end - 1; i-- > start;) {
            backward[i] = pick(backward[i + 1], values[i]);
        }
    }
    for (int32_t x = 0; x < n; ++x) {
        out[x] = pick(backward[x], forward[x + 2 * static_cast<std::size_t>(r)]);
    }
}

// Rows of `from` (w x h) as columns of `to` (h x w), in tiles that stay in the cache.
void transpose(const uint8_t* from, uint8_t* to, int32_t w, int32_t h) {
    constexpr int32_t tile = 32;
    for (int32_t y0 = 0; y0 < h; y0 += tile) {
        for (int32_t x0 = 0; x0 < w; x0 += tile) {
            for (int32_t y = y0; y < std::min(y0 + tile, h); ++y) {
                for (int32_t x = x0; x < std::min(x0 + tile, w); ++x) {
                    to[static_cast<std::size_t>(x) * h + y] = from[static_cast<std::size_t>(y) * w + x];
                }
            }
        }
    }
}

// Every row of a w x h image in place.
template <bool Max>
void rowsInPlace(uint8_t* image, int32_t w, int32_t h, int32_t r) {
    std::vector<uint8_t> row(static_cast<std::size_t>(w));
    std::vector<uint8_t> scratch;
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* line = image + static_cast<std::size_t>(y) * w;
        if (r <= shiftedRadius) {
            rowShifted<Max>(row.data(), line, w, r);
        } else {
            rowBlocks<Max>(row.data(), line, w, r, scratch);
        }
        std::memcpy(line, row.data(), row.size());
    }
}

template <bool Max>
void morph(uint8_t* image, int32_t w, int32_t h, int32_t radius) {
    if (!image || w < 1 || h < 1 || radius < 1) {
        return;
    }
    // A window wider than the image reaches no further than the image.
    if (w > 1) {
        rowsInPlace<Max>(image, w, h, std::min(radius, w - 1));
    }
    if (h < 2) {
        return;
    }
    const int32_t r = std::min(radius, h - 1);
    const std::size_t stride = static_cast<std::size_t>(w);
    if (r <= shiftedRadius) {
        // Columns as whole rows: row y becomes the extreme of rows y - r .. y + r (clamped).
        std::vector<uint8_t> copy(image, image + stride * static_cast<std::size_t>(h));
        const auto rowOf = [&](int32_t y) { return copy.data() + stride * static_cast<std::size_t>(std::clamp(y, 0, h - 1)); };
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* out = image + stride * static_cast<std::size_t>(y);
            for (int32_t k = -r; k <= r; ++k) {
                if (k != 0) {
                    pickInto<Max>(out, rowOf(y + k), stride);
                }
            }
        }
        return;
    }
    std::vector<uint8_t> turned(stride * static_cast<std::size_t>(h));
    transpose(image, turned.data(), w, h);
    rowsInPlace<Max>(turned.data(), h, w, r);
    transpose(turned.data(), image, h, w);
}

// Up to this radius every box sum stays below 2^24 (255 x (2r + 1)), which lets a float
// quotient be corrected exactly; wider boxes take the 64-bit path.
constexpr int64_t smallBoxRadius = 32000;

// floor(sum / divisor) for 0 <= sum < 2^24: the float quotient is off by at most one, and the
// remainder, an integer below 2^24, is exact in float.
struct SmallDivider {
    explicit SmallDivider(int32_t d) : divisor(static_cast<float>(d)), inverse(1.0f / static_cast<float>(d)) {}
    int32_t operator()(int32_t sum) const {
        const auto s = static_cast<float>(sum);
        auto q = static_cast<float>(static_cast<int32_t>(s * inverse));
        const float rest = s - q * divisor;
        q = rest < 0 ? q - 1 : rest >= divisor ? q + 1 : q;
        return static_cast<int32_t>(q);
    }
    float divisor;
    float inverse;
};

// The quotients of one box width: floor(sum / d) looked up for every sum a box of bytes can have.
class BoxMeans {
public:
    explicit BoxMeans(int32_t d) : divide_(d) {
        if (255 * static_cast<int64_t>(d) < tableLimit) {
            table_.resize(255 * static_cast<std::size_t>(d) + 1);
            for (std::size_t sum = 0; sum < table_.size(); ++sum) {
                table_[sum] = static_cast<uint8_t>(divide_(static_cast<int32_t>(sum)));
            }
        }
    }
    uint8_t operator()(int32_t sum) const {
        return table_.empty() ? static_cast<uint8_t>(divide_(sum)) : table_[static_cast<std::size_t>(sum)];
    }
    const SmallDivider& divider() const { return divide_; }

private:
    static constexpr int64_t tableLimit = int64_t{1} << 20;
    SmallDivider divide_;
    std::vector<uint8_t> table_;
};

// One horizontal box pass over a row of n pixels: out[x] is the mean (rounded down) of the 2r + 1
// pixels around x, indices clamped to the row. The first window's sum is counted in closed form,
// so the cost does not grow with r; then the running sum gains the pixel r + 1 ahead and loses
// the one r behind. Sum holds 255 x (2r + 1); Mean gives floor(sum / (2r + 1)).
template <class Sum, class Mean>
void boxRow(const uint8_t* in, uint8_t* out, int32_t n, Sum r, const Mean& mean) {
    const int32_t last = n - 1;
    Sum sum = r * in[0] + std::max<Sum>(0, r - last) * in[last];
    for (Sum k = 0; k <= std::min<Sum>(r, last); ++k) {
        sum += in[k];
    }
    const auto step = [&](int32_t x) {
        out[x] = static_cast<uint8_t>(mean(sum));
        sum += in[std::min<int64_t>(int64_t{x} + r + 1, last)] - in[std::max<int64_t>(x - r, 0)];
    };
    // Between the ends no index needs clamping.
    const auto middleFrom = static_cast<int32_t>(std::min<int64_t>(r, n));
    const auto middleTo = static_cast<int32_t>(std::clamp<int64_t>(int64_t{last} - r - 1, middleFrom, n));
    int32_t x = 0;
    for (; x < middleFrom; ++x) {
        step(x);
    }
    for (; x < middleTo; ++x) {
        out[x] = static_cast<uint8_t>(mean(sum));
        sum += in[x + r + 1] - in[x - r];
    }
    for (; x < n; ++x) {
        step(x);
    }
}

// Each column's running sum over its first window, rows -r..r around row 0, clamped to the
// image's last row.
template <class Sum>
void startColumnSums(const uint8_t* image, Sum* sums, std::size_t stride, Sum last, Sum r) {
    const auto rowOf = [&](Sum y) { return image + stride * static_cast<std::size_t>(y); };
    for (std::size_t x = 0; x < stride; ++x) {
        sums[x] = r * rowOf(0)[x] + std::max<Sum>(0, r - last) * rowOf(last)[x];
    }
    for (Sum k = 0; k <= std::min(r, last); ++k) {
        const uint8_t* row = rowOf(k);
        for (std::size_t x = 0; x < stride; ++x) {
            sums[x] += row[x];
        }
    }
}

// The vertical box pass: one running sum per column while the rows go by in memory order (the
// same sums as walking each column), sixteen columns at a time with SSE2 when the sums are 32-bit.
template <class Sum, class Mean>
void boxColumns(const uint8_t* from, uint8_t* to, Sum* sums, int32_t w, int32_t h, Sum r, const Mean& mean) {
    const std::size_t stride = static_cast<std::size_t>(w);
    const int32_t last = h - 1;
    const auto rowOf = [&](int64_t y) { return from + stride * static_cast<std::size_t>(y); };
    startColumnSums(from, sums, stride, Sum{last}, r);
    for (int32_t y = 0; y <= last; ++y) {
        uint8_t* out = to + stride * static_cast<std::size_t>(y);
        const uint8_t* gained = rowOf(std::min<int64_t>(int64_t{y} + r + 1, last));
        const uint8_t* lost = rowOf(std::max<int64_t>(y - r, 0));
        std::size_t x = 0;
#if defined(__SSE2__)
        if constexpr (std::is_same_v<Sum, int32_t>) {
            const __m128i zero = _mm_setzero_si128();
            const __m128 divisor = _mm_set1_ps(mean.divider().divisor);
            const __m128 inverse = _mm_set1_ps(mean.divider().inverse);
            const __m128 one = _mm_set1_ps(1);
            const auto quotient = [&](__m128i sum) {
                // As SmallDivider: the float quotient corrected by its exact remainder.
                const __m128 s = _mm_cvtepi32_ps(sum);
                __m128 q = _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_mul_ps(s, inverse)));
                const __m128 rest = _mm_sub_ps(s, _mm_mul_ps(q, divisor));
                q = _mm_sub_ps(q, _mm_and_ps(_mm_cmplt_ps(rest, _mm_setzero_ps()), one));
                q = _mm_add_ps(q, _mm_and_ps(_mm_cmpge_ps(rest, divisor), one));
                return _mm_cvttps_epi32(q);
            };
            for (; x + 16 <= stride; x += 16) {
                const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gained + x));
                const __m128i away = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lost + x));
                const __m128i change[2] = {_mm_sub_epi16(_mm_unpacklo_epi8(in, zero), _mm_unpacklo_epi8(away, zero)),
                                           _mm_sub_epi16(_mm_unpackhi_epi8(in, zero), _mm_unpackhi_epi8(away, zero))};
                __m128i means[4];
                for (int q = 0; q < 4; ++q) {
                    auto* at = reinterpret_cast<__m128i*>(sums + x + 4 * static_cast<std::size_t>(q));
                    const __m128i sum = _mm_loadu_si128(at);
                    means[q] = quotient(sum);
                    const __m128i half = change[q / 2];
                    // Sign-extended 16-bit changes: each in the top half of a 32-bit lane, shifted down.
                    const __m128i delta = _mm_srai_epi32(q % 2 ? _mm_unpackhi_epi16(half, half) : _mm_unpacklo_epi16(half, half), 16);
                    _mm_storeu_si128(at, _mm_add_epi32(sum, delta));
                }
                const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(means[0], means[1]), _mm_packs_epi32(means[2], means[3]));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), packed);
            }
        }
#endif
        for (; x < stride; ++x) {
            out[x] = static_cast<uint8_t>(mean(sums[x]));
            sums[x] += gained[x] - lost[x];
        }
    }
}

// The three box passes, rows then columns, with Sum wide enough for 255 x (2r + 1).
template <class Sum, class Mean>
void boxBlur(uint8_t* image, int32_t w, int32_t h, Sum r, const Mean& mean) {
    const std::size_t stride = static_cast<std::size_t>(w);
    std::vector<uint8_t> temp(stride * static_cast<std::size_t>(h));
    std::vector<Sum> sums(stride);
    for (int pass = 0; pass < 3; ++pass) {
        for (int32_t y = 0; y < h; ++y) {
            boxRow(image + stride * static_cast<std::size_t>(y), temp.data() + stride * static_cast<std::size_t>(y), w,
                   r, mean);
        }
        boxColumns(temp.data(), image, sums.data(), w, h, r, mean);
    }
}

struct Edge {
    brv_point from;
    brv_point to;
    double top;
    double bottom;
};

}  // namespace

void rasterPolygon(const brv_point* points, int32_t n, uint8_t* image, int32_t w, int32_t h, bool invert) {
    if (!image || w < 1 || h < 1) {
        return;
    }
    const std::size_t stride = static_cast<std::size_t>(w);
    std::memset(image, invert ? 255 : 0, stride * static_cast<std::size_t>(h));
    if (n < 3 || !points) {
        return;
    }
    {
        double minY = std::numeric_limits<double>::infinity();
        double maxY = -minY;
        for (int32_t k = 0; k < n; ++k) {
            minY = std::min(minY, points[k].y);  // a y that is not a number is passed over
            maxY = std::max(maxY, points[k].y);
        }
        if (!(minY <= maxY)) {
            return;
        }
        const int32_t rowFrom = clampIndex(std::floor(minY), 0, h);
        const int32_t rowTo = clampIndex(std::ceil(maxY), 0, h);

        // Every edge would be tested on every sub-scanline; edges sorted by their top and an
        // active list give the same crossings without looking at edges far from the line.
        std::vector<Edge> edges;
        edges.reserve(static_cast<std::size_t>(n));
        for (int32_t k = 0; k < n; ++k) {
            const brv_point& a = points[k];
            const brv_point& b = points[(k + 1) % n];
            if (a.y < b.y || b.y < a.y) {
                edges.push_back(Edge{a, b, std::min(a.y, b.y), std::max(a.y, b.y)});
            }
        }
        std::sort(edges.begin(), edges.end(), [](const Edge& l, const Edge& r) { return l.top < r.top; });
        std::vector<const Edge*> active;
        std::vector<double> crossings;
        std::vector<uint16_t> counters(stride);
        std::size_t next = 0;
        for (int32_t y = rowFrom; y < rowTo; ++y) {
            std::fill(counters.begin(), counters.end(), uint16_t{0});
            int32_t touchedFrom = w;
            int32_t touchedTo = -1;
            for (int s = 0; s < 4; ++s) {
                const double sy = y + 0.125 + 0.25 * s;
                while (next < edges.size() && edges[next].top <= sy) {
                    active.push_back(&edges[next++]);
                }
                std::erase_if(active, [sy](const Edge* e) { return !(sy < e->bottom); });
                crossings.clear();
                for (const Edge* e : active) {
                    const double x = e->from.x + (e->to.x - e->from.x) * (sy - e->from.y) / (e->to.y - e->from.y);
                    if (!std::isnan(x)) {
                        crossings.push_back(x);
                    }
                }
                std::sort(crossings.begin(), crossings.end());
                for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
                    const double x0 = crossings[i];
                    const double x1 = crossings[i + 1];
                    if (!(x1 > 0 && x0 < w)) {
                        continue;
                    }
                    const int32_t from = clampIndex(std::floor(x0), 0, w - 1);
                    const int32_t to = clampIndex(std::ceil(x1) - 1, 0, w - 1);
                    const auto add = [&](int32_t px) {
                        const double overlap = std::min(x1, px + 1.0) - std::max(x0, static_cast<double>(px));
                        if (overlap > 0) {
                            counters[px] = static_cast<uint16_t>(counters[px] + nearest(overlap * 4));
                        }
                    };
                    // Pixels strictly between the two ends overlap by exactly 1: they gain 4.
                    add(from);
                    for (int32_t px = from + 1; px < to; ++px) {
                        counters[px] = static_cast<uint16_t>(counters[px] + 4);
                    }
                    if (to > from) {
                        add(to);
                    }
                    touchedFrom = std::min(touchedFrom, from);
                    touchedTo = std::max(touchedTo, to);
                }
            }
            uint8_t* row = image + stride * static_cast<std::size_t>(y);
            for (int32_t px = touchedFrom; px <= touchedTo; ++px) {
                if (counters[px] != 0) {
                    const int value = std::min((counters[px] * 255) >> 4, 255);
                    row[px] = static_cast<uint8_t>(invert ? value ^ 255 : value);
                }
            }
        }
    }
}

void blur8(uint8_t* image, int32_t w, int32_t h, double sigma) {
    if (!image || w < 1 || h < 1 || !(sigma > 0.3)) {
        return;
    }
    const double radius = nearest(std::sqrt(4 * sigma * sigma + 1) * 0.5 - 0.5);
    const int64_t r =
        radius >= static_cast<double>(largestBoxRadius) ? largestBoxRadius : std::max<int64_t>(1, static_cast<int64_t>(radius));
    if (r > smallBoxRadius) {
        boxBlur<int64_t>(image, w, h, r, Divider(2 * r + 1));
    } else {
        boxBlur<int32_t>(image, w, h, static_cast<int32_t>(r), BoxMeans(static_cast<int32_t>(2 * r + 1)));
    }
}

void dilate8(uint8_t* image, int32_t w, int32_t h, int32_t radius) {
    morph<true>(image, w, h, radius);
}

void erode8(uint8_t* image, int32_t w, int32_t h, int32_t radius) {
    morph<false>(image, w, h, radius);
}

}  // namespace brv

namespace brv {

brv_point meshPoint(const brv_homography& unit, const brv_mesh& mesh, double u, double v) {
    const brv_point base = brv_h_apply(unit, u / mesh.cols, v / mesh.rows);
    const int32_t cols = mesh.cols;
    const int32_t rows = mesh.rows;
    u = std::isnan(u) ? 0 : u;
    v = std::isnan(v) ? 0 : v;
    const int32_t i = clampIndex(std::floor(u), 0, cols - 1);
    const int32_t j = clampIndex(std::floor(v), 0, rows - 1);
    const double s = std::clamp(u - i, 0.0, 1.0);
    const double t = std::clamp(v - j, 0.0, 1.0);
    const auto at = [&](int32_t col, int32_t row) {
        col = std::clamp(col, 0, cols);
        row = std::clamp(row, 0, rows);
        return mesh.offsets[static_cast<std::size_t>(row) * (static_cast<std::size_t>(cols) + 1) +
                            static_cast<std::size_t>(col)];
    };
    const auto grid = [&](double col, int32_t row) {
        return brv_h_apply(unit, col / cols, static_cast<double>(std::clamp(row, 0, rows)) / rows);
    };
    brv_point across[4];
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t row = j - 1 + k;
        const brv_point o[4] = {at(i - 1, row), at(i, row), at(i + 1, row), at(i + 2, row)};
        across[k] = boundedSpline(o, grid(i, row), grid(i + 1, row), s);
    }
    const double column = std::clamp(u, 0.0, static_cast<double>(cols));
    const brv_point o = boundedSpline(across, grid(column, j), grid(column, j + 1), t);
    return brv_point{base.x + o.x, base.y + o.y};
}

CornerPlacement cornerPlacement(const brv_quad& corners) {
    const brv_homography h = brv_h_unit_to_quad(corners);
    for (const double v : h.m) {
        if (!std::isfinite(v)) {
            return CornerPlacement::none;
        }
    }
    // The denominator is linear over the square: its corners settle it. A corner within rounding
    // of the line at infinity counts as on it.
    const double w[4] = {h.m[8], h.m[6] + h.m[8], h.m[6] + h.m[7] + h.m[8], h.m[7] + h.m[8]};
    const double low = std::min(std::min(w[0], w[1]), std::min(w[2], w[3]));
    const double high = std::max(std::max(w[0], w[1]), std::max(w[2], w[3]));
    return low > 1e-9 * high ? CornerPlacement::homography : CornerPlacement::polygon;
}

bool cellIsProjective(const brv_point quad[4]) {
    const brv_homography h = brv_h_unit_to_quad(brv_quad{{quad[0], quad[1], quad[2], quad[3]}});
    // The denominator is linear over the square: its values at the corners settle it everywhere.
    const double w[4] = {h.m[8], h.m[6] + h.m[8], h.m[6] + h.m[7] + h.m[8], h.m[7] + h.m[8]};
    const double low = std::min(std::min(w[0], w[1]), std::min(w[2], w[3]));
    const double high = std::max(std::max(w[0], w[1]), std::max(w[2], w[3]));
    return low > 0 && high <= 4 * low;
}

}  // namespace brv

extern "C" {

brv_homography brv_h_unit_to_quad(brv_quad quad) {
    const double x0 = quad.p[0].x, y0 = quad.p[0].y, x1 = quad.p[1].x, y1 = quad.p[1].y;
    const double x2 = quad.p[2].x, y2 = quad.p[2].y, x3 = quad.p[3].x, y3 = quad.p[3].y;
    const double sx = (x0 + x2) - (x1 + x3);
    const double sy = (y0 + y2) - (y1 + y3);
    double g = 0;
    double h = 0;
    if (!(std::fabs(sx) < 1e-12 && std::fabs(sy) < 1e-12)) {
        // Three collinear corners give a zero denominator and non-finite entries, which the
        // inversion then refuses.
        const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
        const double den = dx1 * dy2 - dx2 * dy1;
        g = (sx * dy2 - dx2 * sy) / den;
        h = (dx1 * sy - sx * dy1) / den;
    }
    return brv_homography{{x1 - x0 + g * x1, x3 - x0 + h * x3, x0, y1 - y0 + g * y1, y3 - y0 + h * y3, y0, g, h, 1}};
}

brv_point brv_h_apply(brv_homography h, double x, double y) {
    const double* m = h.m;
    const double w = m[6] * x + m[7] * y + m[8];
    return brv_point{(m[0] * x + m[1] * y + m[2]) / w, (m[3] * x + m[4] * y + m[5]) / w};
}

bool brv_h_invert(brv_homography h, brv_homography* out) {
    if (!out) {
        return false;
    }
    const double a = h.m[0], b = h.m[1], c = h.m[2], d = h.m[3], e = h.m[4], f = h.m[5];
    const double g = h.m[6], hh = h.m[7], i = h.m[8];
    const double A = e * i - f * hh;
    const double B = f * g - d * i;
    const double C = d * hh - e * g;
    const double det = a * A + b * B + c * C;
    if (std::isnan(det) || std::fabs(det) < 1e-18) {
        return false;
    }
    const double k = 1 / det;
    *out = brv_homography{{A * k, (c * hh - b * i) * k, (b * f - c * e) * k, B * k, (a * i - c * g) * k,
                           (c * d - a * f) * k, C * k, (b * g - a * hh) * k, (a * e - b * d) * k}};
    return true;
}

brv_point brv_mesh_offset_at(const brv_mesh* mesh, double u, double v) {
    if (!mesh || !mesh->offsets || mesh->cols < 1 || mesh->rows < 1) {
        return brv_point{0, 0};
    }
    const int32_t cols = mesh->cols;
    const int32_t rows = mesh->rows;
    // Not a number reads as 0, as a negative position does.
    u = std::isnan(u) ? 0 : u;
    v = std::isnan(v) ? 0 : v;
    const int32_t i = brv::clampIndex(std::floor(u), 0, cols - 1);
    const int32_t j = brv::clampIndex(std::floor(v), 0, rows - 1);
    const double s = std::clamp(u - i, 0.0, 1.0);
    const double t = std::clamp(v - j, 0.0, 1.0);
    const auto at = [&](int32_t col, int32_t row) -> const brv_point& {
        col = std::clamp(col, 0, cols);
        row = std::clamp(row, 0, rows);
        return mesh->offsets[static_cast<std::size_t>(row) * (static_cast<std::size_t>(cols) + 1) +
                             static_cast<std::size_t>(col)];
    };
    double rx[4];
    double ry[4];
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t row = j - 1 + k;
        const brv_point &p0 = at(i - 1, row), &p1 = at(i, row), &p2 = at(i + 1, row), &p3 = at(i + 2, row);
        rx[k] = brv::catmullRom(p0.x, p1.x, p2.x, p3.x, s);
        ry[k] = brv::catmullRom(p0.y, p1.y, p2.y, p3.y, s);
    }
    return brv_point{brv::catmullRom(rx[0], rx[1], rx[2], rx[3], t), brv::catmullRom(ry[0], ry[1], ry[2], ry[3], t)};
}

int32_t brv_mesh_subdivisions(const brv_mesh* mesh) {
    if (!mesh) {
        return 1;
    }
    const int32_t m = std::max(mesh->cols, mesh->rows);
    return std::clamp(m > 0 ? 12 / m : 0, 1, 4);
}

int32_t brv_flatten(const brv_vertex* vertices, int32_t n, brv_point** out) {
    if (!out) {
        return 0;
    }
    *out = nullptr;
    if (n < 1 || !vertices) {
        *out = static_cast<brv_point*>(std::malloc(sizeof(brv_point)));
        return vertices ? n : 0;
    }
    bool curved = false;
    for (int32_t i = 0; i < n && !curved; ++i) {
        curved = vertices[i].has_in || vertices[i].has_out;
    }
    if (!curved) {
        auto* points = static_cast<brv_point*>(std::malloc(sizeof(brv_point) * static_cast<std::size_t>(n)));
        if (!points) {
            return 0;
        }
        for (int32_t i = 0; i < n; ++i) {
            points[i] = brv_point{vertices[i].x, vertices[i].y};
        }
        *out = points;
        return n;
    }
    // n plus 15 per curved edge must fit the int32 result.
    if (n > (std::numeric_limits<int32_t>::max() - 1) / 16) {
        return 0;
    }
    auto* points = static_cast<brv_point*>(std::malloc(sizeof(brv_point) * (16 * static_cast<std::size_t>(n) + 1)));
    if (!points) {
        return 0;
    }
    int32_t count = 0;
    for (int32_t i = 0; i < n; ++i) {
        const brv_vertex& a = vertices[i];
        const brv_vertex& b = vertices[(i + 1) % n];
        points[count++] = brv_point{a.x, a.y};
        if (!a.has_out && !b.has_in) {
            continue;
        }
        const brv_point p0{a.x, a.y};
        const brv_point p3{b.x, b.y};
        const brv_point c1 = a.has_out ? brv_point{a.x + a.out_dx, a.y + a.out_dy} : p0;
        const brv_point c2 = b.has_in ? brv_point{b.x + b.in_dx, b.y + b.in_dy} : p3;
        for (int32_t k = 1; k <= 15; ++k) {
            const double t = k / 16.0;
            const double s = 1 - t;
            const double w0 = s * s * s, w1 = 3 * t * s * s, w2 = 3 * t * t * s, w3 = t * t * t;
            points[count++] = brv_point{w0 * p0.x + w1 * c1.x + w2 * c2.x + w3 * p3.x,
                                        w0 * p0.y + w1 * c1.y + w2 * c2.y + w3 * p3.y};
        }
    }
    *out = points;
    return count;
}

void brv_raster_polygon(const brv_point* points, int32_t n, uint8_t* image, int32_t w, int32_t h, bool invert) {
    brv::guarded([&] { brv::rasterPolygon(points, n, image, w, h, invert); });
}

void brv_blur8(uint8_t* image, int32_t w, int32_t h, double sigma) {
    brv::guarded([&] { brv::blur8(image, w, h, sigma); });
}

void brv_dilate8(uint8_t* image, int32_t w, int32_t h, int32_t radius) {
    brv::guarded([&] { brv::dilate8(image, w, h, radius); });
}

void brv_erode8(uint8_t* image, int32_t w, int32_t h, int32_t radius) {
    brv::guarded([&] { brv::erode8(image, w, h, radius); });
}

}  // extern "C"
