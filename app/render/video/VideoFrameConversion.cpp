#include "VideoFrameConversion.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstddef>

namespace brivon::videoFrameConversion {

namespace {

// 16-bit weights in swscale's own fixed point: every level is scaled by 8 and each product keeps
// its high 16 bits, truncated, as the SSSE3 multiply does. Both paths below do exactly that.
struct Weights {
    int luma;
    int lumaOffset;
    int blueFromU;
    int greenFromU;
    int greenFromV;
    int redFromV;
};

// A 16.16 value times 2^13, rounded to 16 bits as swscale rounds it (towards +∞ at a half).
constexpr int toWeight(long long value) {
    return static_cast<int>((value * (1 << 13) + (1 << 15)) >> 16);
}

constexpr Weights weightsOf(bool fullRange) {
    // BT.601's chroma factors stretched from 224 to 255 levels, in 16.16.
    long long red = 104597, blue = 132201, greenU = -25675, greenV = -53279;
    long long luma = 1 << 16, offset = 0;
    if (fullRange) {
        red = red * 224 / 255;
        blue = blue * 224 / 255;
        greenU = greenU * 224 / 255;
        greenV = greenV * 224 / 255;
    } else {
        luma = luma * 255 / 219;
        offset = 16 << 16;
    }
    return {toWeight(luma), static_cast<int>((offset * 8 + (1 << 15)) >> 16), toWeight(blue), toWeight(greenU),
            toWeight(greenV), toWeight(red)};
}

constexpr Weights limitedWeights = weightsOf(false);
constexpr Weights fullWeights = weightsOf(true);

// A level scaled by 8 and centred, as both paths feed it to the multiply.
constexpr int chromaCentre = 128 << 3;

constexpr int highHalf(int a, int b) {
    return (a * b) >> 16;
}

constexpr std::uint8_t toByte(int v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

struct Row {
    const std::uint8_t* y;
    const std::uint8_t* u;
    const std::uint8_t* v;
    std::uint8_t* out;
};

void convertRowFrom(int x, const Row& row, int width, const Weights& w) {
    for (; x < width; ++x) {
        const int u = (row.u[x >> 1] << 3) - chromaCentre;
        const int v = (row.v[x >> 1] << 3) - chromaCentre;
        const int luma = highHalf((row.y[x] << 3) - w.lumaOffset, w.luma);
        std::uint8_t* pixel = row.out + static_cast<std::ptrdiff_t>(x) * 4;
        pixel[0] = toByte(luma + highHalf(u, w.blueFromU));
        pixel[1] = toByte(luma + highHalf(u, w.greenFromU) + highHalf(v, w.greenFromV));
        pixel[2] = toByte(luma + highHalf(v, w.redFromV));
        pixel[3] = 255;
    }
}

using RowConverter = void (*)(const Row&, int, const Weights&);

void convertRowPlain(const Row& row, int width, const Weights& w) {
    convertRowFrom(0, row, width, w);
}

void convert(const YuvPicture& picture, std::uint8_t* bgra, int stride, RowConverter convertRow) {
    const Weights& w = picture.fullRange ? fullWeights : limitedWeights;
    for (int y = 0; y < picture.height; ++y) {
        const int chromaRow = picture.chromaHalfHeight ? y >> 1 : y;
        const Row row{picture.planes[0] + static_cast<std::ptrdiff_t>(y) * picture.strides[0],
                      picture.planes[1] + static_cast<std::ptrdiff_t>(chromaRow) * picture.strides[1],
                      picture.planes[2] + static_cast<std::ptrdiff_t>(chromaRow) * picture.strides[2],
                      bgra + static_cast<std::ptrdiff_t>(y) * stride};
        convertRow(row, picture.width, w);
    }
}

#if defined(__x86_64__)
// One colour of 32 pixels as bytes in pixel order within each 128-bit half: the 16 even and the
// 16 odd pixels' sums, saturated to bytes, then interleaved again.
__attribute__((target("avx2"))) inline __m256i channelOf(__m256i even, __m256i odd, __m256i chroma) {
    const __m256i pairs = _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 0, 8, 1, 9, 2, 10, 3,
                                           11, 4, 12, 5, 13, 6, 14, 7, 15);
    return _mm256_shuffle_epi8(_mm256_packus_epi16(_mm256_add_epi16(even, chroma), _mm256_add_epi16(odd, chroma)),
                               pairs);
}

__attribute__((target("avx2"))) inline __m256i scaledChroma(const std::uint8_t* sixteen) {
    const __m256i levels = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sixteen)));
    return _mm256_sub_epi16(_mm256_slli_epi16(levels, 3), _mm256_set1_epi16(chromaCentre));
}

// The picture is read long after, by then out of the caches: writing past them spares reading
// every line in first. Streaming needs 16-byte aligned addresses.
template <bool streamed>
__attribute__((target("avx2"))) inline void store(std::uint8_t* at, __m256i pixels) {
    if constexpr (streamed) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(at), _mm256_castsi256_si128(pixels));
        _mm_stream_si128(reinterpret_cast<__m128i*>(at + 16), _mm256_extracti128_si256(pixels, 1));
    } else {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), pixels);
    }
}

// 32 pixels a step, sharing each chroma sample between the even and the odd pixel of its pair as
// the plain code does; the rest of the row goes the plain way.
template <bool streamed>
__attribute__((target("avx2"))) void convertRowByVector(const Row& row, int width, const Weights& w) {
    const __m256i luma = _mm256_set1_epi16(static_cast<short>(w.luma));
    const __m256i lumaOffset = _mm256_set1_epi16(static_cast<short>(w.lumaOffset));
    const __m256i blueFromU = _mm256_set1_epi16(static_cast<short>(w.blueFromU));
    const __m256i greenFromU = _mm256_set1_epi16(static_cast<short>(w.greenFromU));
    const __m256i greenFromV = _mm256_set1_epi16(static_cast<short>(w.greenFromV));
    const __m256i redFromV = _mm256_set1_epi16(static_cast<short>(w.redFromV));
    const __m256i lowBytes = _mm256_set1_epi16(0x00ff);
    const __m256i opaque = _mm256_set1_epi8(static_cast<char>(0xff));
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m256i u = scaledChroma(row.u + x / 2);
        const __m256i v = scaledChroma(row.v + x / 2);
        const __m256i lumas = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row.y + x));
        const __m256i even =
            _mm256_mulhi_epi16(_mm256_sub_epi16(_mm256_slli_epi16(_mm256_and_si256(lumas, lowBytes), 3), lumaOffset), luma);
        const __m256i odd =
            _mm256_mulhi_epi16(_mm256_sub_epi16(_mm256_slli_epi16(_mm256_srli_epi16(lumas, 8), 3), lumaOffset), luma);
        const __m256i blue = channelOf(even, odd, _mm256_mulhi_epi16(u, blueFromU));
        const __m256i green = channelOf(
            even, odd, _mm256_add_epi16(_mm256_mulhi_epi16(u, greenFromU), _mm256_mulhi_epi16(v, greenFromV)));
        const __m256i red = channelOf(even, odd, _mm256_mulhi_epi16(v, redFromV));
        // Each half holds 16 pixels: 0-15 and 16-31.
        const __m256i blueGreenLow = _mm256_unpacklo_epi8(blue, green);
        const __m256i blueGreenHigh = _mm256_unpackhi_epi8(blue, green);
        const __m256i redAlphaLow = _mm256_unpacklo_epi8(red, opaque);
        const __m256i redAlphaHigh = _mm256_unpackhi_epi8(red, opaque);
        const __m256i p0to3 = _mm256_unpacklo_epi16(blueGreenLow, redAlphaLow);  // and 16-19
        const __m256i p4to7 = _mm256_unpackhi_epi16(blueGreenLow, redAlphaLow);  // and 20-23
        const __m256i p8to11 = _mm256_unpacklo_epi16(blueGreenHigh, redAlphaHigh);  // and 24-27
        const __m256i p12to15 = _mm256_unpackhi_epi16(blueGreenHigh, redAlphaHigh);  // and 28-31
        std::uint8_t* out = row.out + static_cast<std::ptrdiff_t>(x) * 4;
        store<streamed>(out, _mm256_permute2x128_si256(p0to3, p4to7, 0x20));
        store<streamed>(out + 32, _mm256_permute2x128_si256(p8to11, p12to15, 0x20));
        store<streamed>(out + 64, _mm256_permute2x128_si256(p0to3, p4to7, 0x31));
        store<streamed>(out + 96, _mm256_permute2x128_si256(p8to11, p12to15, 0x31));
    }
    convertRowFrom(x, row, width, w);
}

__attribute__((target("avx2"))) void convertRowByVector(const Row& row, int width, const Weights& w) {
    if (reinterpret_cast<std::uintptr_t>(row.out) % 16 == 0)
        convertRowByVector<true>(row, width, w);
    else
        convertRowByVector<false>(row, width, w);
}
#endif

}  // namespace

void toBgraPlain(const YuvPicture& picture, std::uint8_t* bgra, int stride) {
    convert(picture, bgra, stride, convertRowPlain);
}

bool hasVectorPath() {
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
}

void toBgraByVector(const YuvPicture& picture, std::uint8_t* bgra, int stride) {
#if defined(__x86_64__)
    convert(picture, bgra, stride, convertRowByVector);
    // Streamed writes reach memory in no set order with the others: all of them before the
    // picture goes to another thread.
    _mm_sfence();
#else
    toBgraPlain(picture, bgra, stride);
#endif
}

void toBgra(const YuvPicture& picture, std::uint8_t* bgra, int stride) {
    if (hasVectorPath())
        toBgraByVector(picture, bgra, stride);
    else
        toBgraPlain(picture, bgra, stride);
}

}  // namespace brivon::videoFrameConversion
