#pragma once

// Fixed-point blending of four RGBA8 pixels at a time with SSE2, for the CPU frame renderer.
// Colours are words in 7-bit fractions of a byte, shares 15-bit fractions (0 leaves a pixel as it
// was), results 6-bit fractions rounded half up. Against the renderer's double-precision
// formulas the rounding of these steps moves a blended value by less than 0.05, bilinear
// sampling adds less than 0.06 and the luma key less than 0.15: under 0.25 in all, so a rounded
// byte lies at most 1 from the exact one.
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brv::fixed {

using v4i = int32_t __attribute__((vector_size(16)));
using v4f = float __attribute__((vector_size(16)));

#define BRV_FIXED_INLINE inline __attribute__((always_inline))

constexpr int colourBits = 7;
constexpr float shareUnit = 32767;
// The luma weights over 255 in 14-bit fractions, for colours in 7-bit fractions.
constexpr int16_t lumaRed = 9798;
constexpr int16_t lumaGreen = 19235;
constexpr int16_t lumaBlue = 3736;
constexpr float lumaUnit = 1.0f / (255 << (colourBits + 14));

BRV_FIXED_INLINE bool anyLane(const v4i& mask) {
    return ((mask[0] | mask[1]) | (mask[2] | mask[3])) != 0;
}

// Shares of 0..1 as 15-bit fractions.
BRV_FIXED_INLINE v4i shareWords(v4f share) {
    share = share > 0 ? share : v4f{};
    share = share < 1 ? share : v4f{} + 1;
    return __builtin_convertvector(share * shareUnit + 0.5f, v4i);
}

#if defined(__SSE2__)

// The colour words of one RGBA colour for two pixels.
BRV_FIXED_INLINE __m128i colourOf(double r, double g, double b) {
    const auto word = [](double c) { return static_cast<int16_t>(c * (1 << colourBits) + 0.5); };
    return _mm_setr_epi16(word(r), word(g), word(b), 0, word(r), word(g), word(b), 0);
}

// Pixels as colour words: the low two and the high two of four.
BRV_FIXED_INLINE __m128i lowColours(__m128i pixels) {
    return _mm_slli_epi16(_mm_unpacklo_epi8(pixels, _mm_setzero_si128()), colourBits);
}
BRV_FIXED_INLINE __m128i highColours(__m128i pixels) {
    return _mm_slli_epi16(_mm_unpackhi_epi8(pixels, _mm_setzero_si128()), colourBits);
}

// shares × the luma key of the colours (0.598 R + 1.174 G + 0.228 B) / 255 − 0.04, clamped to 0..1.
BRV_FIXED_INLINE v4f keyed(v4f shares, __m128i c01, __m128i c23) {
    const __m128i weights = _mm_setr_epi16(lumaRed, lumaGreen, lumaBlue, 0, lumaRed, lumaGreen, lumaBlue, 0);
    const __m128 even = _mm_castsi128_ps(_mm_madd_epi16(c01, weights));
    const __m128 odd = _mm_castsi128_ps(_mm_madd_epi16(c23, weights));
    const auto sums = (v4i)_mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(even, odd, _MM_SHUFFLE(2, 0, 2, 0))),
                                         _mm_castps_si128(_mm_shuffle_ps(even, odd, _MM_SHUFFLE(3, 1, 3, 1))));
    v4f l = __builtin_convertvector(sums, v4f) * lumaUnit - 0.04f;
    l = l > 0 ? l : v4f{};
    l = l < 1 ? l : v4f{} + 1;
    return shares * l;
}

// d + share × (c − d) for the colour channels of two pixels (words: colours in 7-bit fractions,
// shares in 15-bit ones with 0 for alpha, which keeps it), rounded to bytes in words.
BRV_FIXED_INLINE __m128i mix(__m128i below, __m128i colour, __m128i share) {
    const __m128i change = _mm_mulhi_epi16(_mm_sub_epi16(colour, _mm_slli_epi16(below, colourBits)), share);
    return _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(below, 6), change), _mm_set1_epi16(32)), 6);
}

// Four opaque pixels with colours c01 (first two) and c23 blended in at their shares.
BRV_FIXED_INLINE __m128i mixOpaque(__m128i under, __m128i c01, __m128i c23, v4i shares) {
    const __m128i colourOnly = _mm_setr_epi16(-1, -1, -1, 0, -1, -1, -1, 0);
    const __m128i zero = _mm_setzero_si128();
    __m128i spread = _mm_packs_epi32((__m128i)shares, (__m128i)shares);
    spread = _mm_unpacklo_epi16(spread, spread);
    return _mm_packus_epi16(
        mix(_mm_unpacklo_epi8(under, zero), c01, _mm_and_si128(_mm_unpacklo_epi32(spread, spread), colourOnly)),
        mix(_mm_unpackhi_epi8(under, zero), c23, _mm_and_si128(_mm_unpackhi_epi32(spread, spread), colourOnly)));
}

// The first n (1..4) pixels at `at`; the others read as opaque.
BRV_FIXED_INLINE __m128i loadPixels(const uint8_t* at, int n) {
    if (n == 4) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    }
    v4i pixels = {-1, -1, -1, -1};
    for (int i = 0; i < n; ++i) {
        int32_t word;
        std::memcpy(&word, at + 4 * i, 4);
        pixels[i] = word;
    }
    return (__m128i)pixels;
}

BRV_FIXED_INLINE void storePixels(uint8_t* at, int n, __m128i pixels) {
    if (n == 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), pixels);
        return;
    }
    const auto words = (v4i)pixels;
    for (int i = 0; i < n; ++i) {
        const int32_t word = words[i];
        std::memcpy(at + 4 * i, &word, 4);
    }
}

BRV_FIXED_INLINE bool allOpaque(__m128i pixels) {
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(pixels, 24), _mm_set1_epi32(255))) == 0xFFFF;
}

// The first n of the four pixels at `at` blended with colours c01, c23 at `shares` when all are
// opaque; false, with nothing written, when one is see-through.
BRV_FIXED_INLINE bool blendOpaque(uint8_t* at, int n, __m128i c01, __m128i c23, v4i shares) {
    const __m128i under = loadPixels(at, n);
    if (!allOpaque(under)) {
        return false;
    }
    storePixels(at, n, mixOpaque(under, c01, c23, shares));
    return true;
}

#endif

#undef BRV_FIXED_INLINE

}  // namespace brv::fixed
