#include "YuvConversion.h"

extern "C" {
#include <libavutil/frame.h>
}

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>

namespace brivon::host::yuvConversion {

// 10-bit words are written as the processor stores them.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr int rounded(double v) {
    return v < 0 ? -static_cast<int>(-v + 0.5) : static_cast<int>(v + 0.5);
}

constexpr double kr = 0.2126;
constexpr double kb = 0.0722;
// Weights of 8-bit levels scaled by 2^15; the same numbers are 10-bit levels (four times as many)
// scaled by 2^13. Each row of weights adds up to its exact range (219 levels of Y, none of
// chroma), so that black, white and greys come out exact.
constexpr int weightBits = 15;
constexpr double unit = 1 << weightBits;
constexpr int yR = rounded(219.0 / 255 * kr * unit);
constexpr int yB = rounded(219.0 / 255 * kb * unit);
constexpr int yG = rounded(219.0 / 255 * unit) - yR - yB;
constexpr int cHalf = rounded(224.0 / 255 / 2 * unit);
constexpr int uR = -rounded(224.0 / 255 * kr / (2 * (1 - kb)) * unit);
constexpr int uG = -cHalf - uR;
constexpr int vB = -rounded(224.0 / 255 * kb / (2 * (1 - kr)) * unit);
constexpr int vG = -cHalf - vB;

// Weights of a pixel's four bytes in memory order; alpha's is 0.
using Weights = std::array<qint16, 4>;

struct Matrix {
    Weights y;
    Weights u;
    Weights v;
};

constexpr Matrix bgraMatrix{{yB, yG, yR, 0}, {cHalf, uG, uR, 0}, {vB, vG, cHalf, 0}};
constexpr Matrix rgbaMatrix{{yR, yG, yB, 0}, {uR, uG, cHalf, 0}, {cHalf, vG, vB, 0}};

const Matrix& matrixOf(QImage::Format format) {
    const bool rgba = format == QImage::Format_RGBA8888 || format == QImage::Format_RGBA8888_Premultiplied ||
                      format == QImage::Format_RGBX8888;
    return rgba ? rgbaMatrix : bgraMatrix;
}

// A weighted sum of `shift` fractional bits into a level at `offset`, rounded to the nearest.
struct Level {
    int shift;
    int bias;

    constexpr Level(int offset, int shift) : shift(shift), bias((offset << shift) + (1 << (shift - 1))) {}
    int of(int sum) const { return (sum + bias) >> shift; }
};

// Chroma of 4:2:0 weighs the sum of four pixels, that of 4:2:2 the sum of two.
constexpr Level luma8(16, weightBits);
constexpr Level chroma8(128, weightBits + 2);
constexpr Level luma10(64, weightBits - 2);
constexpr Level chroma10(512, weightBits - 2 + 1);

int weighted(const uchar* p, const Weights& w) {
    return w[0] * p[0] + w[1] * p[1] + w[2] * p[2];
}

// The chroma levels of the pixels whose bytes `sums` adds up, at `x`'s sample.
template <class Sample>
void chromaAt(int x, const std::array<int, 3>& sums, const Level& level, const Matrix& m, Sample* u, Sample* v) {
    const auto of = [&](const Weights& w) { return static_cast<Sample>(level.of(w[0] * sums[0] + w[1] * sums[1] + w[2] * sums[2])); };
    u[x / 2] = of(m.u);
    v[x / 2] = of(m.v);
}

// Levels of pixels `from` (even) to `width` of two rows (the same one twice for a last odd row).
void rowsTo420ByPixel(const uchar* top, const uchar* bottom, int from, int width, quint8* yTop, quint8* yBottom,
                      quint8* u, quint8* v, const Matrix& m) {
    for (int x = from; x < width; ++x) {
        yTop[x] = static_cast<quint8>(luma8.of(weighted(top + 4 * x, m.y)));
        yBottom[x] = static_cast<quint8>(luma8.of(weighted(bottom + 4 * x, m.y)));
    }
    for (int x = from; x < width; x += 2) {
        const int right = std::min(x + 1, width - 1);
        std::array<int, 3> sums{};
        for (int c = 0; c < 3; ++c) sums[c] = top[4 * x + c] + top[4 * right + c] + bottom[4 * x + c] + bottom[4 * right + c];
        chromaAt(x, sums, chroma8, m, u, v);
    }
}

void rowTo422p10ByPixel(const uchar* row, int from, int width, quint16* y, quint16* u, quint16* v, const Matrix& m) {
    for (int x = from; x < width; ++x) y[x] = static_cast<quint16>(luma10.of(weighted(row + 4 * x, m.y)));
    for (int x = from; x < width; x += 2) {
        const int right = std::min(x + 1, width - 1);
        std::array<int, 3> sums{};
        for (int c = 0; c < 3; ++c) sums[c] = row[4 * x + c] + row[4 * right + c];
        chromaAt(x, sums, chroma10, m, u, v);
    }
}

#if defined(__SSE2__)

// The same integer sums, exact in 32-bit lanes: the bytes widened to 16 bits, each two of them
// weighed by one multiply-add, the two halves of a pixel then added.
__attribute__((target("avx2"))) inline __m256i weightsOf(const Weights& w) {
    return _mm256_setr_epi16(w[0], w[1], w[2], w[3], w[0], w[1], w[2], w[3], w[0], w[1], w[2], w[3], w[0], w[1], w[2],
                             w[3]);
}

// A matrix's three rows of weights as vectors.
struct VectorMatrix {
    __m256i y;
    __m256i u;
    __m256i v;
};

__attribute__((target("avx2"))) inline VectorMatrix vectorsOf(const Matrix& m) {
    return {weightsOf(m.y), weightsOf(m.u), weightsOf(m.v)};
}

// Eight pixels' bytes in 16-bit lanes: pixels 0, 1 | 4, 5 in `low`, 2, 3 | 6, 7 in `high`.
struct Widened {
    __m256i low;
    __m256i high;
};

__attribute__((target("avx2"))) inline Widened widened(const uchar* pixels) {
    const __m256i eight = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels));
    const __m256i zero = _mm256_setzero_si256();
    return {_mm256_unpacklo_epi8(eight, zero), _mm256_unpackhi_epi8(eight, zero)};
}

__attribute__((target("avx2"))) inline Widened added(const Widened& a, const Widened& b) {
    return {_mm256_add_epi16(a.low, b.low), _mm256_add_epi16(a.high, b.high)};
}

// The weighted sums of the eight pixels, in order.
__attribute__((target("avx2"))) inline __m256i sumsOf(const Widened& p, __m256i w) {
    return _mm256_hadd_epi32(_mm256_madd_epi16(p.low, w), _mm256_madd_epi16(p.high, w));
}

// Neighbours added: the bytes of the four pairs 0 + 1, 2 + 3 | 4 + 5, 6 + 7.
__attribute__((target("avx2"))) inline __m256i pairsOf(const Widened& p) {
    const __m256i low = _mm256_add_epi16(p.low, _mm256_shuffle_epi32(p.low, _MM_SHUFFLE(1, 0, 3, 2)));
    const __m256i high = _mm256_add_epi16(p.high, _mm256_shuffle_epi32(p.high, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm256_blend_epi32(low, high, 0xcc);
}

// The weighted sums of four pairs as U0..U3 V0..V3.
__attribute__((target("avx2"))) inline __m256i chromaSumsOf(__m256i pairs, __m256i wu, __m256i wv) {
    // [U0 U1 V0 V1 | U2 U3 V2 V3]
    const __m256i sums = _mm256_hadd_epi32(_mm256_madd_epi16(pairs, wu), _mm256_madd_epi16(pairs, wv));
    return _mm256_permutevar8x32_epi32(sums, _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
}

__attribute__((target("avx2"))) inline __m256i levelsOf(__m256i sums, const Level& level) {
    return _mm256_sra_epi32(_mm256_add_epi32(sums, _mm256_set1_epi32(level.bias)), _mm_cvtsi32_si128(level.shift));
}

// Sixteen levels from two vectors of eight, as bytes in order.
__attribute__((target("avx2"))) inline __m128i bytesOf(__m256i first, __m256i second) {
    const __m256i words = _mm256_permute4x64_epi64(_mm256_packs_epi32(first, second), _MM_SHUFFLE(3, 1, 2, 0));
    return _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
}

// As far as whole groups of sixteen pixels go; returns where it stopped.
__attribute__((target("avx2"))) int rowsTo420BySixteen(const uchar* top, const uchar* bottom, int width, quint8* yTop,
                                                       quint8* yBottom, quint8* u, quint8* v, const Matrix& m) {
    const VectorMatrix w = vectorsOf(m);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const Widened top0 = widened(top + 4 * x);
        const Widened top1 = widened(top + 4 * x + 32);
        const Widened bottom0 = widened(bottom + 4 * x);
        const Widened bottom1 = widened(bottom + 4 * x + 32);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(yTop + x),
                         bytesOf(levelsOf(sumsOf(top0, w.y), luma8), levelsOf(sumsOf(top1, w.y), luma8)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(yBottom + x),
                         bytesOf(levelsOf(sumsOf(bottom0, w.y), luma8), levelsOf(sumsOf(bottom1, w.y), luma8)));
        const __m256i first = levelsOf(chromaSumsOf(pairsOf(added(top0, bottom0)), w.u, w.v), chroma8);
        const __m256i second = levelsOf(chromaSumsOf(pairsOf(added(top1, bottom1)), w.u, w.v), chroma8);
        // [U0..U3 U4..U7 | V0..V3 V4..V7] as words, then bytes.
        const __m256i words = _mm256_packs_epi32(first, second);
        const __m256i bytes = _mm256_packus_epi16(words, words);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(u + x / 2), _mm256_castsi256_si128(bytes));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(v + x / 2), _mm256_extracti128_si256(bytes, 1));
    }
    return x;
}

__attribute__((target("avx2"))) int rowTo422p10BySixteen(const uchar* row, int width, quint16* y, quint16* u, quint16* v,
                                                         const Matrix& m) {
    const VectorMatrix w = vectorsOf(m);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const Widened first = widened(row + 4 * x);
        const Widened second = widened(row + 4 * x + 32);
        const __m256i luma = _mm256_packus_epi32(levelsOf(sumsOf(first, w.y), luma10), levelsOf(sumsOf(second, w.y), luma10));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(y + x), _mm256_permute4x64_epi64(luma, _MM_SHUFFLE(3, 1, 2, 0)));
        // [U0..U3 U4..U7 | V0..V3 V4..V7]
        const __m256i chroma = _mm256_packus_epi32(levelsOf(chromaSumsOf(pairsOf(first), w.u, w.v), chroma10),
                                                   levelsOf(chromaSumsOf(pairsOf(second), w.u, w.v), chroma10));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(u + x / 2), _mm256_castsi256_si128(chroma));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + x / 2), _mm256_extracti128_si256(chroma, 1));
    }
    return x;
}

bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

#endif

// Whether the sixteen-pixel code runs.
bool sixteenAtATime(bool widest) {
#if defined(__SSE2__)
    return widest && hasAvx2();
#else
    return false;
#endif
}

}  // namespace

void toYuv420p(const QImage& image, std::uint8_t* const planes[], const int linesizes[], bool widest) {
    const Matrix& m = matrixOf(image.format());
    [[maybe_unused]] const bool bySixteen = sixteenAtATime(widest);
    const int width = image.width();
    for (int y = 0; y < image.height(); y += 2) {
        const int below = std::min(y + 1, image.height() - 1);
        const uchar* top = image.constScanLine(y);
        const uchar* bottom = image.constScanLine(below);
        quint8* yTop = planes[0] + static_cast<qsizetype>(y) * linesizes[0];
        quint8* yBottom = planes[0] + static_cast<qsizetype>(below) * linesizes[0];
        quint8* u = planes[1] + static_cast<qsizetype>(y / 2) * linesizes[1];
        quint8* v = planes[2] + static_cast<qsizetype>(y / 2) * linesizes[2];
        int x = 0;
#if defined(__SSE2__)
        if (bySixteen) x = rowsTo420BySixteen(top, bottom, width, yTop, yBottom, u, v, m);
#endif
        rowsTo420ByPixel(top, bottom, x, width, yTop, yBottom, u, v, m);
    }
}

void toYuv422p10(const QImage& image, std::uint8_t* const planes[], const int linesizes[], bool widest) {
    const Matrix& m = matrixOf(image.format());
    [[maybe_unused]] const bool bySixteen = sixteenAtATime(widest);
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        const auto line = [&](int plane) {
            return reinterpret_cast<quint16*>(planes[plane] + static_cast<qsizetype>(y) * linesizes[plane]);
        };
        int x = 0;
#if defined(__SSE2__)
        if (bySixteen) x = rowTo422p10BySixteen(row, width, line(0), line(1), line(2), m);
#endif
        rowTo422p10ByPixel(row, x, width, line(0), line(1), line(2), m);
    }
}

bool toFrame(const QImage& image, AVFrame* frame) {
    switch (frame->format) {
    case AV_PIX_FMT_YUV420P:
        toYuv420p(image, frame->data, frame->linesize);
        return true;
    case AV_PIX_FMT_YUV422P10LE:
        toYuv422p10(image, frame->data, frame->linesize);
        return true;
    default:
        return false;
    }
}

}  // namespace brivon::host::yuvConversion
