#include "NativeWarp.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace brivon::nativeWarp {

bool isFinite(const QTransform& t) {
    for (const double v : {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()})
        if (!std::isfinite(v)) return false;
    return true;
}

#if defined(__SSE2__)

namespace {

// The longest run of pixels whose coverage is kept at once.
constexpr int spanChunk = 256;

// A quadrilateral's edge as the signed distance of a point to it, positive inside.
struct Edge {
    double a = 0;
    double b = 0;
    double c = 0;
};

// Where each target pixel's colour comes from.
struct Source {
    const uchar* bits = nullptr;
    qsizetype stride = 0;
    // The whole pixels sampled: [left, right] × [top, bottom].
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    // Opaque formats' pixels may carry anything in their alpha byte.
    quint32 alpha = 0;
    // Target pixel (x, y) → image point (X / W, Y / W).
    QTransform inverse;
    // Each pixel moved towards the picture by its cover, instead of the picture laid over it.
    bool replace = false;
};

constexpr quint32 pairMask = 0x00ff00ffu;

// What every way of drawing a span shares: the inverse map from the first pixel's centre on.
struct SpanStart {
    float x = 0;
    float y = 0;
    float w = 0;
    float stepX = 0;
    float stepY = 0;
    float stepW = 0;
};

SpanStart spanStart(const Source& s, int x, double cy) {
    const QTransform& m = s.inverse;
    const double cx = x + 0.5;
    return {static_cast<float>(m.m11() * cx + m.m21() * cy + m.m31()),
            static_cast<float>(m.m12() * cx + m.m22() * cy + m.m32()),
            static_cast<float>(m.m13() * cx + m.m23() * cy + m.m33()),
            static_cast<float>(m.m11()),
            static_cast<float>(m.m12()),
            static_cast<float>(m.m13())};
}

// The four neighbours' weights out of 256 from the fractions out of 256 (0 to 255).
inline void weightsOf(quint32 dx, quint32 dy, quint32& tl, quint32& tr, quint32& bl, quint32& br) {
    tl = ((256 - dx) * (256 - dy)) >> 8;
    tr = (dx * (256 - dy)) >> 8;
    bl = ((256 - dx) * dy) >> 8;
    br = 256 - tl - tr - bl;
}

// Two 8-bit channels in the halves of each word, times the weights; the sums stay below 2^16.
inline quint32 blendPairs(quint32 a, quint32 b, quint32 c, quint32 d, quint32 wa, quint32 wb, quint32 wc, quint32 wd) {
    return (a & pairMask) * wa + (b & pairMask) * wb + (c & pairMask) * wc + (d & pairMask) * wd;
}

// A premultiplied pixel scaled by `cover` out of 256 over the target pixel.
inline quint32 overPixel(quint32 colour, quint32 target, quint32 cover) {
    if (cover < 256) {
        colour = ((((colour & pairMask) * cover) >> 8) & pairMask) | ((((colour >> 8) & pairMask) * cover) & ~pairMask);
    }
    const quint32 rest = 255 - (colour >> 24);
    // target · rest / 255, rounded, two channels at a time.
    quint32 rb = (target & pairMask) * rest + 0x00800080u;
    quint32 ag = ((target >> 8) & pairMask) * rest + 0x00800080u;
    rb = ((rb + ((rb >> 8) & pairMask)) >> 8) & pairMask;
    ag = (ag + ((ag >> 8) & pairMask)) & ~pairMask;
    return colour + (rb | ag);
}

// The target pixel moved towards a premultiplied pixel by `cover` out of 256.
inline quint32 towardsPixel(quint32 colour, quint32 target, quint32 cover) {
    const quint32 rest = 256 - cover;
    const quint32 rb = (((colour & pairMask) * cover + (target & pairMask) * rest) >> 8) & pairMask;
    const quint32 ag = (((colour >> 8) & pairMask) * cover + ((target >> 8) & pairMask) * rest) & ~pairMask;
    return rb | ag;
}

// Draws pixels [x, x + count) of one row, each with its cover out of 256 (one for all when
// `covers` is null), a pixel at a time after the map is worked out four at a time.
void drawSpanByPixel(quint32* row, int x, int count, double cy, const Source& s, const quint16* covers, int cover) {
    const SpanStart start = spanStart(s, x, cy);
    const __m128 startX = _mm_set1_ps(start.x);
    const __m128 startY = _mm_set1_ps(start.y);
    const __m128 startW = _mm_set1_ps(start.w);
    const __m128 stepX = _mm_set1_ps(start.stepX);
    const __m128 stepY = _mm_set1_ps(start.stepY);
    const __m128 stepW = _mm_set1_ps(start.stepW);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 farthest = _mm_set1_ps(1e7f);
    const __m128 nearest = _mm_set1_ps(-1e7f);
    const __m128 scale = _mm_set1_ps(256.0f);
    const __m128 most = _mm_set1_ps(255.0f);
    alignas(16) std::array<int, 4> xs{};
    alignas(16) std::array<int, 4> ys{};
    alignas(16) std::array<int, 4> dxs{};
    alignas(16) std::array<int, 4> dys{};
    const auto* pixels = reinterpret_cast<const quint32*>(s.bits);
    const qsizetype stride = s.stride / 4;
    for (int i = 0; i < count; i += 4) {
        const __m128 k = _mm_add_ps(_mm_setr_ps(0, 1, 2, 3), _mm_set1_ps(static_cast<float>(i)));
        const __m128 w = _mm_add_ps(startW, _mm_mul_ps(k, stepW));
        const __m128 reciprocal = _mm_div_ps(_mm_set1_ps(1.0f), w);
        __m128 px = _mm_sub_ps(_mm_mul_ps(_mm_add_ps(startX, _mm_mul_ps(k, stepX)), reciprocal), half);
        __m128 py = _mm_sub_ps(_mm_mul_ps(_mm_add_ps(startY, _mm_mul_ps(k, stepY)), reciprocal), half);
        px = _mm_min_ps(_mm_max_ps(px, nearest), farthest);
        py = _mm_min_ps(_mm_max_ps(py, nearest), farthest);
        // Floors: truncation, one less where that rounded a negative value up.
        __m128i fx = _mm_cvttps_epi32(px);
        __m128i fy = _mm_cvttps_epi32(py);
        fx = _mm_add_epi32(fx, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(fx), px)));
        fy = _mm_add_epi32(fy, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(fy), py)));
        const __m128 wx = _mm_min_ps(_mm_mul_ps(_mm_sub_ps(px, _mm_cvtepi32_ps(fx)), scale), most);
        const __m128 wy = _mm_min_ps(_mm_mul_ps(_mm_sub_ps(py, _mm_cvtepi32_ps(fy)), scale), most);
        _mm_store_si128(reinterpret_cast<__m128i*>(xs.data()), fx);
        _mm_store_si128(reinterpret_cast<__m128i*>(ys.data()), fy);
        _mm_store_si128(reinterpret_cast<__m128i*>(dxs.data()), _mm_cvttps_epi32(wx));
        _mm_store_si128(reinterpret_cast<__m128i*>(dys.data()), _mm_cvttps_epi32(wy));
        const int n = std::min(4, count - i);
        for (int j = 0; j < n; ++j) {
            const auto c = static_cast<quint32>(covers ? covers[i + j] : cover);
            if (c == 0) continue;
            // The left neighbour's column and the right one's weight, both neighbours inside the
            // source's columns: past its first or last column they share that column's colour.
            quint32 dx = static_cast<quint32>(dxs[j]);
            qsizetype x1 = xs[j];
            if (x1 < s.left) {
                x1 = s.left;
                dx = 0;
            } else if (x1 >= s.right) {
                x1 = s.right - 1;
                dx = 256;
            }
            const qsizetype y1 = std::clamp(ys[j], s.top, s.bottom) * stride;
            const qsizetype y2 = std::clamp(ys[j] + 1, s.top, s.bottom) * stride;
            const quint32 tl = pixels[y1 + x1] | s.alpha;
            const quint32 tr = pixels[y1 + x1 + 1] | s.alpha;
            const quint32 bl = pixels[y2 + x1] | s.alpha;
            const quint32 br = pixels[y2 + x1 + 1] | s.alpha;
            quint32 wtl = 0, wtr = 0, wbl = 0, wbr = 0;
            weightsOf(dx, static_cast<quint32>(dys[j]), wtl, wtr, wbl, wbr);
            const quint32 rb = blendPairs(tl, tr, bl, br, wtl, wtr, wbl, wbr);
            const quint32 ag = blendPairs(tl >> 8, tr >> 8, bl >> 8, br >> 8, wtl, wtr, wbl, wbr);
            const quint32 colour = ((rb >> 8) & pairMask) | (ag & ~pairMask);
            quint32& target = row[x + i + j];
            if (c >= 256 && (s.replace || colour >= 0xff000000u))
                target = colour;
            else
                target = s.replace ? towardsPixel(colour, target, c) : overPixel(colour, target, c);
        }
    }
}

// Each word's low half in both its halves, to weigh two channels at once.
__attribute__((target("avx2"))) inline __m256i bothHalves(__m256i v) {
    return _mm256_or_si256(v, _mm256_slli_epi32(v, 16));
}

// The eight-lane form of blendPairs, on channels already apart in the words' halves.
__attribute__((target("avx2"))) inline __m256i weightedPairs(__m256i a, __m256i b, __m256i c, __m256i d, __m256i wa,
                                                             __m256i wb, __m256i wc, __m256i wd) {
    return _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a, wa), _mm256_mullo_epi16(b, wb)),
                            _mm256_add_epi16(_mm256_mullo_epi16(c, wc), _mm256_mullo_epi16(d, wd)));
}

// Eight indices into the source's pixels (none negative), two to a word.
struct IndexPairs {
    quint64 i01 = 0;
    quint64 i23 = 0;
    quint64 i45 = 0;
    quint64 i67 = 0;

    quint32 first() const { return static_cast<quint32>(i01); }
    quint32 last() const { return static_cast<quint32>(i67 >> 32); }
};

// Indices come out of the vector two at a time.
__attribute__((target("avx2"))) inline IndexPairs indexPairsOf(__m256i at) {
    const __m128i low = _mm256_castsi256_si128(at);
    const __m128i high = _mm256_extracti128_si256(at, 1);
    return {static_cast<quint64>(_mm_cvtsi128_si64(low)), static_cast<quint64>(_mm_extract_epi64(low, 1)),
            static_cast<quint64>(_mm_cvtsi128_si64(high)), static_cast<quint64>(_mm_extract_epi64(high, 1))};
}

// The pixel at the index and the one right of it, in every quarter.
__attribute__((target("avx2"))) inline __m256i pairAt(const quint32* pixels, quint32 index) {
    return _mm256_castpd_si256(_mm256_broadcast_sd(reinterpret_cast<const double*>(pixels + index)));
}

// The pairs at the two indices in `low` and the two in `high`, in that order. Broadcast loads put
// together by blends, which more of the processor's units do than shuffles.
__attribute__((target("avx2"))) inline __m256i fourPairs(const quint32* pixels, quint64 low, quint64 high) {
    return _mm256_blend_epi32(
        _mm256_blend_epi32(pairAt(pixels, static_cast<quint32>(low)), pairAt(pixels, static_cast<quint32>(low >> 32)), 0x0c),
        _mm256_blend_epi32(pairAt(pixels, static_cast<quint32>(high)), pairAt(pixels, static_cast<quint32>(high >> 32)), 0xc0),
        0xf0);
}

// The pixels at the indices and those right of them, as two vectors of eight.
__attribute__((target("avx2"))) inline void pairsOf(const quint32* pixels, const IndexPairs& at, __m256i& first,
                                                    __m256i& second) {
    // [p0 q0 p1 q1 | p4 q4 p5 q5] and [p2 q2 p3 q3 | p6 q6 p7 q7].
    const __m256 a = _mm256_castsi256_ps(fourPairs(pixels, at.i01, at.i45));
    const __m256 b = _mm256_castsi256_ps(fourPairs(pixels, at.i23, at.i67));
    first = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    second = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
}

// The same, eight pixels at a time, to the same result.
__attribute__((target("avx2"))) void drawSpanByEight(quint32* row, int x, int count, double cy, const Source& s,
                                                  const quint16* covers, int cover) {
    const SpanStart start = spanStart(s, x, cy);
    const __m256 startX = _mm256_set1_ps(start.x);
    const __m256 startY = _mm256_set1_ps(start.y);
    const __m256 startW = _mm256_set1_ps(start.w);
    const __m256 stepX = _mm256_set1_ps(start.stepX);
    const __m256 stepY = _mm256_set1_ps(start.stepY);
    const __m256 stepW = _mm256_set1_ps(start.stepW);
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 farthest = _mm256_set1_ps(1e7f);
    const __m256 nearest = _mm256_set1_ps(-1e7f);
    const __m256 scale = _mm256_set1_ps(256.0f);
    const __m256 most = _mm256_set1_ps(255.0f);
    const __m256i left = _mm256_set1_epi32(s.left);
    const __m256i lastPair = _mm256_set1_epi32(s.right - 1);
    const __m256i top = _mm256_set1_epi32(s.top);
    const __m256i bottom = _mm256_set1_epi32(s.bottom);
    const __m256i lastRow = _mm256_set1_epi32(s.bottom - 1);
    const __m256i stride = _mm256_set1_epi32(static_cast<int>(s.stride / 4));
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i full = _mm256_set1_epi32(256);
    const __m256i mask = _mm256_set1_epi32(static_cast<int>(pairMask));
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(s.alpha));
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xff000000u));
    const __m256i rounding = _mm256_set1_epi32(0x00800080);
    // Each pixel's alpha byte into the low bytes of both its halves, zeros elsewhere.
    const __m256i alphaTwice = _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1, 3, -1, 3, -1, 7, -1,
                                                7, -1, 11, -1, 11, -1, 15, -1, 15, -1);
    const __m256i times257 = _mm256_set1_epi16(257);
    const __m256 eight = _mm256_set1_ps(8.0f);
    const __m256i lowWordTwice = _mm256_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13, 0, 1, 0, 1, 4, 5, 4, 5, 8,
                                                  9, 8, 9, 12, 13, 12, 13);
    const __m256i full16 = _mm256_set1_epi16(256 * 16);
    const __m256i fullPairs = _mm256_set1_epi16(256);
    const auto* pixels = reinterpret_cast<const quint32*>(s.bits);
    const quint32* below = pixels + s.stride / 4;
    // Pixels under whole cover are stored as they come when they replace the target's, or are opaque.
    const bool allPlain = covers == nullptr && cover >= 256 && (s.replace || s.alpha != 0);
    const __m256i replacing = _mm256_set1_epi32(s.replace ? -1 : 0);
    // Less than whole cover for the whole span: every pixel is blended.
    const bool neverPlain = covers == nullptr && cover < 256;
    const __m256i spanCover = _mm256_set1_epi32(cover);
    const __m256i spanPairCover = bothHalves(spanCover);
    // The last few pixels of the span go through here, to keep the vector stores inside it.
    alignas(32) std::array<quint32, 8> spare{};
    // The lanes' pixel numbers in the span, whole floats counted exactly.
    __m256 k = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
    for (int i = 0; i < count; i += 8, k = _mm256_add_ps(k, eight)) {
        const __m256 w = _mm256_add_ps(startW, _mm256_mul_ps(k, stepW));
        const __m256 reciprocal = _mm256_div_ps(_mm256_set1_ps(1.0f), w);
        __m256 px = _mm256_sub_ps(_mm256_mul_ps(_mm256_add_ps(startX, _mm256_mul_ps(k, stepX)), reciprocal), half);
        __m256 py = _mm256_sub_ps(_mm256_mul_ps(_mm256_add_ps(startY, _mm256_mul_ps(k, stepY)), reciprocal), half);
        px = _mm256_min_ps(_mm256_max_ps(px, nearest), farthest);
        py = _mm256_min_ps(_mm256_max_ps(py, nearest), farthest);
        // Floors of the clamped coordinates are whole and well inside int range: converting them is exact.
        const __m256 floorX = _mm256_floor_ps(px);
        const __m256 floorY = _mm256_floor_ps(py);
        const __m256i fx = _mm256_cvttps_epi32(floorX);
        const __m256i fy = _mm256_cvttps_epi32(floorY);
        __m256i dx = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_mul_ps(_mm256_sub_ps(px, floorX), scale), most));
        const __m256i dy = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_mul_ps(_mm256_sub_ps(py, floorY), scale), most));
        // As in the pixel-at-a-time form: both neighbours inside the source's columns.
        dx = _mm256_andnot_si256(_mm256_cmpgt_epi32(left, fx), dx);
        dx = _mm256_blendv_epi8(dx, full, _mm256_cmpgt_epi32(fx, lastPair));
        const __m256i x1 = _mm256_min_epi32(_mm256_max_epi32(fx, left), lastPair);
        const __m256i y1 = _mm256_min_epi32(_mm256_max_epi32(fy, top), bottom);
        const __m256i upper = _mm256_add_epi32(_mm256_mullo_epi32(y1, stride), x1);
        // Each neighbour pair side by side in memory: one 64-bit load for both (a gather is slow).
        const IndexPairs upperPairs = indexPairsOf(upper);
        __m256i tl, tr, bl, br;
        pairsOf(pixels, upperPairs, tl, tr);
        if (_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpgt_epi32(top, fy), _mm256_cmpgt_epi32(fy, lastRow))) == 0) {
            // Both rows inside the source, as nearly everywhere: the lower ones a row further on.
            pairsOf(below, upperPairs, bl, br);
            // Where the vector after next reads, guessed from this one's ends: a shrunken picture's
            // rows are read in short runs that the processor does not fetch ahead by itself.
            // Prefetches never fault, so a wrong guess only costs the fetch.
            const qsizetype ahead = upperPairs.last() + (qsizetype{upperPairs.last()} - upperPairs.first()) * 2;
            const auto address = reinterpret_cast<quintptr>(pixels) + static_cast<quintptr>(ahead) * 4;
            _mm_prefetch(reinterpret_cast<const char*>(address), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(address + static_cast<quintptr>(s.stride)), _MM_HINT_T0);
        } else {
            const __m256i y2 = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(fy, one), top), bottom);
            pairsOf(pixels, indexPairsOf(_mm256_add_epi32(_mm256_mullo_epi32(y2, stride), x1)), bl, br);
        }
        // The weights in both halves of each word, worked out in 16 bits: with the fractions
        // (at most 256) times 16, the high half of a product is the 32-bit product >> 8.
        const __m256i dx16 = _mm256_slli_epi16(_mm256_shuffle_epi8(dx, lowWordTwice), 4);
        const __m256i dy16 = _mm256_slli_epi16(_mm256_shuffle_epi8(dy, lowWordTwice), 4);
        const __m256i idx16 = _mm256_sub_epi16(full16, dx16);
        const __m256i idy16 = _mm256_sub_epi16(full16, dy16);
        const __m256i wtl = _mm256_mulhi_epu16(idx16, idy16);
        const __m256i wtr = _mm256_mulhi_epu16(dx16, idy16);
        const __m256i wbl = _mm256_mulhi_epu16(idx16, dy16);
        const __m256i wbr = _mm256_sub_epi16(_mm256_sub_epi16(_mm256_sub_epi16(fullPairs, wtl), wtr), wbl);
        const __m256i rb = weightedPairs(_mm256_and_si256(tl, mask), _mm256_and_si256(tr, mask), _mm256_and_si256(bl, mask),
                                         _mm256_and_si256(br, mask), wtl, wtr, wbl, wbr);
        const __m256i ag = weightedPairs(_mm256_srli_epi16(tl, 8), _mm256_srli_epi16(tr, 8), _mm256_srli_epi16(bl, 8),
                                         _mm256_srli_epi16(br, 8), wtl, wtr, wbl, wbr);
        // An opaque format's alpha is whole after the blend too: set once, on the result.
        __m256i colour = _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi16(rb, 8), _mm256_andnot_si256(mask, ag)), alpha);

        const int n = std::min(8, count - i);
        quint32* out = row + x + i;
        if (n < 8) std::copy(out, out + n, spare.begin());
        quint32* place = n < 8 ? spare.data() : out;
        if (!allPlain) {
            const __m256i c = covers ? _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(covers + i)))
                                     : spanCover;
            // Whole cover and opaque colour, or replacing: the colour itself.
            const __m256i plain = _mm256_and_si256(
                _mm256_cmpeq_epi32(c, full),
                _mm256_or_si256(replacing, _mm256_cmpeq_epi32(_mm256_and_si256(colour, opaque), opaque)));
            const bool blend = neverPlain || _mm256_movemask_epi8(plain) != -1;
            if (blend && s.replace) {
                const __m256i pairCover = covers ? bothHalves(c) : spanPairCover;
                const __m256i rest = _mm256_sub_epi16(fullPairs, pairCover);
                const __m256i target = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(place));
                // Both weighted sums stay below 2^16: colour · cover + target · (256 - cover).
                const __m256i rb = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(colour, mask), pairCover),
                                                    _mm256_mullo_epi16(_mm256_and_si256(target, mask), rest));
                const __m256i ag = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(colour, 8), pairCover),
                                                    _mm256_mullo_epi16(_mm256_srli_epi16(target, 8), rest));
                colour = _mm256_or_si256(_mm256_srli_epi16(rb, 8), _mm256_andnot_si256(mask, ag));
            } else if (blend) {
                const __m256i pairCover = covers ? bothHalves(c) : spanPairCover;
                // Scaled by the cover; by 256 that leaves it as it is. Red and blue moved to the words'
                // high bytes: the high half of the product is already shifted down.
                colour = _mm256_or_si256(_mm256_mulhi_epu16(_mm256_slli_epi16(colour, 8), pairCover),
                                         _mm256_andnot_si256(mask, _mm256_mullo_epi16(_mm256_srli_epi16(colour, 8), pairCover)));
                // 255 - alpha is alpha's bits flipped.
                const __m256i rest = _mm256_xor_si256(_mm256_shuffle_epi8(colour, alphaTwice), mask);
                const __m256i target = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(place));
                // (v + (v >> 8)) >> 8 is v · 257 >> 16 for any 16-bit v: one multiply's high half.
                const __m256i scaledRb = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(target, mask), rest), rounding);
                const __m256i scaledAg = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(target, 8), rest), rounding);
                const __m256i keptRb = _mm256_mulhi_epu16(scaledRb, times257);
                const __m256i keptAg = _mm256_slli_epi16(_mm256_mulhi_epu16(scaledAg, times257), 8);
                const __m256i blended = _mm256_add_epi32(colour, _mm256_or_si256(keptRb, keptAg));
                // A pixel no part of the picture covers stays as it was.
                colour = _mm256_blendv_epi8(blended, target, _mm256_cmpeq_epi32(c, _mm256_setzero_si256()));
            }
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(place), colour);
        if (n < 8) std::copy(spare.begin(), spare.begin() + n, out);
    }
}

using SpanDrawer = void (*)(quint32*, int, int, double, const Source&, const quint16*, int);

SpanDrawer spanDrawer() {
    static const SpanDrawer drawer = __builtin_cpu_supports("avx2") ? drawSpanByEight : drawSpanByPixel;
    return drawer;
}

// Thinner than this across any edge, a quadrilateral's edge pixels would be covered too much
// (each pixel's cover is the product of its distances to the edges, not the area it covers).
constexpr double thinnest = 2.0;

// The quadrilateral's edges, or none when it is not a proper convex one or too thin.
std::optional<std::array<Edge, 4>> edgesOf(const std::array<QPointF, 4>& corners) {
    double twiceArea = 0;
    for (int i = 0; i < 4; ++i) {
        const QPointF& p = corners[i];
        const QPointF& q = corners[(i + 1) % 4];
        twiceArea += p.x() * q.y() - q.x() * p.y();
    }
    if (!std::isfinite(twiceArea) || std::abs(twiceArea) < 1e-6) return std::nullopt;
    const double orientation = twiceArea > 0 ? 1 : -1;
    std::array<Edge, 4> edges;
    for (int i = 0; i < 4; ++i) {
        const QPointF& p = corners[i];
        const QPointF& q = corners[(i + 1) % 4];
        const QPointF& r = corners[(i + 2) % 4];
        // Every turn the same way round.
        const double turn = (q.x() - p.x()) * (r.y() - q.y()) - (q.y() - p.y()) * (r.x() - q.x());
        if (turn * orientation <= 0) return std::nullopt;
        const double length = std::hypot(q.x() - p.x(), q.y() - p.y());
        if (!(length > 0)) return std::nullopt;
        const double a = -(q.y() - p.y()) * orientation / length;
        const double b = (q.x() - p.x()) * orientation / length;
        edges[i] = {a, b, -(a * p.x() + b * p.y())};
    }
    for (int i = 0; i < 4; ++i) {
        const Edge& e = edges[i];
        double across = 0;
        for (const QPointF& corner : corners) across = std::max(across, e.a * corner.x() + e.b * corner.y() + e.c);
        if (!(across >= thinnest)) return std::nullopt;
    }
    return edges;
}

}  // namespace

bool drawImage(QImage& target, const QRect& clip, const QTransform& toTarget, const QImage& image,
               const QRectF& sourceRect, double opacity, Blend blend, bool widest) {
    if (target.format() != QImage::Format_ARGB32_Premultiplied || image.isNull()) return false;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied) return false;
    if (toTarget.type() != QTransform::TxProject || !isFinite(toTarget)) return false;
    if (!(sourceRect.width() > 0 && sourceRect.height() > 0)) return false;

    // The whole rectangle in front of the horizon, so that it maps to a convex quadrilateral.
    const std::array<QPointF, 4> sourceCorners{sourceRect.topLeft(), sourceRect.topRight(), sourceRect.bottomRight(),
                                               sourceRect.bottomLeft()};
    std::array<QPointF, 4> corners;
    double nearestW = HUGE_VAL;
    double farthestW = 0;
    for (int i = 0; i < 4; ++i) {
        const QPointF& p = sourceCorners[i];
        const double w = toTarget.m13() * p.x() + toTarget.m23() * p.y() + toTarget.m33();
        nearestW = std::min(nearestW, w);
        farthestW = std::max(farthestW, std::abs(w));
        corners[i] = toTarget.map(p);
    }
    if (!(nearestW > 1e-6 * farthestW)) return false;
    const std::optional<std::array<Edge, 4>> edges = edgesOf(corners);
    if (!edges) return false;
    bool invertible = false;
    const QTransform inverse = toTarget.inverted(&invertible);
    if (!invertible || !isFinite(inverse)) return false;

    const QRect pixels = sourceRect.toAlignedRect() & image.rect();
    const QRect area = clip & target.rect();
    // Neighbours are read in pairs: a source one pixel wide is left to QPainter.
    if (pixels.width() < 2 || pixels.height() < 1) return false;
    if (area.isEmpty() || !(opacity > 0)) return true;
    const Source source{.bits = image.constBits(),
                        .stride = image.bytesPerLine(),
                        .left = pixels.left(),
                        .right = pixels.right(),
                        .top = pixels.top(),
                        .bottom = pixels.bottom(),
                        .alpha = image.format() == QImage::Format_RGB32 ? 0xff000000u : 0u,
                        .inverse = inverse,
                        .replace = blend == Blend::replace};
    const int whole = static_cast<int>(std::lround(std::min(opacity, 1.0) * 256));

    double top = HUGE_VAL;
    double bottom = -HUGE_VAL;
    for (const QPointF& p : corners) {
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    if (bottom < area.top() - 1 || top > area.bottom() + 1) return true;
    const int firstRow = std::max(area.top(), static_cast<int>(std::floor(std::max(top, -1e9))) - 1);
    const int lastRow = std::min(area.bottom(), static_cast<int>(std::ceil(std::min(bottom, 1e9))) + 1);
    const double leftmost = area.left() + 0.5;
    const double rightmost = area.right() + 0.5;
    // Room past the chunk for a last vector of eight.
    std::array<quint16, spanChunk + 8> covers{};
    const SpanDrawer draw = widest ? spanDrawer() : drawSpanByPixel;
    uchar* bits = target.bits();
    const qsizetype stride = target.bytesPerLine();

    for (int y = firstRow; y <= lastRow; ++y) {
        const double cy = y + 0.5;
        // Pixel centres cx with any cover lie in (outFrom, outTo); those whole inside in [inFrom, inTo].
        double outFrom = leftmost - 1;
        double outTo = rightmost + 1;
        double inFrom = leftmost;
        double inTo = rightmost;
        bool empty = false;
        std::array<double, 4> offsets{};
        for (int i = 0; i < 4; ++i) {
            const Edge& e = (*edges)[i];
            offsets[i] = e.b * cy + e.c;
            if (std::abs(e.a) < 1e-12) {
                if (offsets[i] <= -0.5) empty = true;
                if (offsets[i] < 0.5) inTo = inFrom - 1;
                continue;
            }
            const double outer = (-0.5 - offsets[i]) / e.a;
            const double inner = (0.5 - offsets[i]) / e.a;
            if (e.a > 0) {
                outFrom = std::max(outFrom, outer);
                inFrom = std::max(inFrom, inner);
            } else {
                outTo = std::min(outTo, outer);
                inTo = std::min(inTo, inner);
            }
        }
        if (empty || outFrom >= outTo) continue;
        const int from = std::max(area.left(), static_cast<int>(std::floor(std::max(outFrom, leftmost - 2) - 0.5)) + 1);
        const int to = std::min(area.right() + 1, static_cast<int>(std::ceil(std::min(outTo, rightmost + 2) - 0.5)));
        if (from >= to) continue;
        int innerFrom = to;
        int innerTo = to;
        if (inFrom <= inTo) {
            innerFrom = std::clamp(static_cast<int>(std::ceil(std::max(inFrom, leftmost - 2) - 0.5)), from, to);
            innerTo = std::clamp(static_cast<int>(std::floor(std::min(inTo, rightmost + 2) - 0.5)) + 1, innerFrom, to);
        }
        auto* row = reinterpret_cast<quint32*>(bits + y * stride);
        // The pixels along the edges, each covered by its centre's distances to the edges.
        const auto drawEdgePixels = [&](int begin, int end) {
            for (int x = begin; x < end; x += spanChunk) {
                const int n = std::min(spanChunk, end - x);
                for (int k = 0; k < n; ++k) {
                    const double cx = x + k + 0.5;
                    double cover = 1;
                    for (int i = 0; i < 4; ++i)
                        cover *= std::clamp((*edges)[i].a * cx + offsets[i] + 0.5, 0.0, 1.0);
                    covers[k] = static_cast<quint16>(std::lround(cover * whole));
                }
                draw(row, x, n, cy, source, covers.data(), 0);
            }
        };
        drawEdgePixels(from, innerFrom);
        if (innerTo > innerFrom) draw(row, innerFrom, innerTo - innerFrom, cy, source, nullptr, whole);
        drawEdgePixels(innerTo, to);
    }
    return true;
}

#else

// Without SSE2 QPainter draws every warped picture.
bool drawImage(QImage&, const QRect&, const QTransform&, const QImage&, const QRectF&, double, Blend, bool) {
    return false;
}

#endif

}  // namespace brivon::nativeWarp
