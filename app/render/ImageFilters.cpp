/*
 * Blurs images, applies 4 × 5 colour matrices and tints coverage masks, working directly on QImage
 * scan lines. A blur replaces the Gaussian by three box passes; each pass runs along the rows into
 * a scratch buffer and down the columns back into the image, with a sliding sum that makes the
 * cost per pixel independent of the radius. A colour matrix that keeps the colours and takes alpha
 * from them goes through integer code, eight or four pixels at a time where the processor and the
 * weights allow; other matrices are worked out in floating point. Colours are unpremultiplied
 * before the matrix and premultiplied again by the new alpha.
 */
#include "ImageFilters.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <immintrin.h>
#endif

namespace brivon {

namespace {

// Widths of three successive box blurs whose result approximates a Gaussian of sigma.
std::array<int, 3> boxWidths(double sigma) {
    constexpr int n = 3;
    // The width at which three equal boxes together have the variance of the Gaussian, a box of
    // width w having (w² − 1) / 12. Sigma 3 gives √37, about 6.08.
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = static_cast<int>(std::floor(ideal));
    // Only an odd width has a centre pixel, and an even one would shift the picture by half a
    // pixel. For sigma 3 the 6 becomes 5, and the next odd width is 7.
    if (lower % 2 == 0) --lower;
    lower = std::max(lower, 1);
    const int upper = lower + 2;
    // How many of the three boxes take the lower width so that the summed variance comes closest
    // to the wanted one. Sigma 3 gives 36 / 24 = 1.5, rounded to 2, hence the widths 5, 5 and 7.
    const double mIdeal = (12 * sigma * sigma - n * lower * lower - 4.0 * n * lower - 3.0 * n) / (-4.0 * lower - 4);
    const int m = static_cast<int>(std::lround(mIdeal));
    std::array<int, 3> widths{};
    for (int i = 0; i < n; ++i) widths[static_cast<std::size_t>(i)] = i < m ? lower : upper;
    return widths;
}

// One box blur of radius r along rows, from src into dst (both `width` pixels of `channels`
// bytes wide, `height` high), each channel alike. Each row is first copied between margins of
// what lies beyond it, so that the window slides without a test per pixel.
template <BlurEdges edges, int channels>
void boxRows(const std::uint8_t* src, std::uint8_t* dst, int width, int height, qsizetype stride, int r,
             std::vector<std::uint8_t>& padded) {
    // The division by the window width becomes a multiplication by a 24-bit fraction. Rounded
    // down, it keeps the largest sum times the scale within 255 · 2^24, so that adding the
    // rounding half still fits in 32 bits.
    const std::uint32_t scale = (1u << 24) / static_cast<std::uint32_t>(2 * r + 1);
    // One more on the left, for the pixel that leaves the window at the first step.
    const int margin = r + 1;
    // The zeros are the transparent margins. They are set once per pass, as each row overwrites
    // only the middle part; the extended mode fills the margins anew for each row.
    padded.assign(static_cast<std::size_t>(width + 2 * margin) * channels, 0);
    std::uint8_t* row = padded.data();
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = src + y * stride;
        std::uint8_t* out = dst + y * stride;
        std::memcpy(row + margin * channels, in, static_cast<std::size_t>(width) * channels);
        if constexpr (edges == BlurEdges::extended) {
            for (int i = 0; i < margin; ++i) {
                std::memcpy(row + i * channels, in, channels);
                std::memcpy(row + (margin + width + i) * channels, in + (width - 1) * channels, channels);
            }
        }
        // The window of pixel x is row[x + 1 .. x + 2r + 1].
        std::array<std::uint32_t, channels> sum{};
        // The first window is centred on pixel 0, which lies at row[r + 1] behind the margin.
        for (int i = 1; i <= 2 * r + 1; ++i)
            for (int c = 0; c < channels; ++c) sum[c] += row[i * channels + c];
        for (int x = 0; x < width; ++x) {
            // At the last x this is row[width + 2r + 1], the last pixel of the right margin, so
            // the read stays inside the buffer.
            const std::uint8_t* enter = row + (x + 2 * r + 2) * channels;
            const std::uint8_t* leave = row + (x + 1) * channels;
            for (int c = 0; c < channels; ++c) {
                // The half makes the shift round to nearest. With r = 2 the scale is 3355443, and
                // five pixels of 255 sum to 1275 and give 255 again rather than 254.
                out[x * channels + c] = static_cast<std::uint8_t>((sum[c] * scale + (1u << 23)) >> 24);
                sum[c] += enter[c];
                sum[c] -= leave[c];
            }
        }
    }
}

// The same down the columns, all columns at once so that memory is read row by row. Rows beyond
// the image are the nearest edge row (extended) or a row of nothing (transparent).
template <BlurEdges edges>
void boxColumns(const std::uint8_t* src, std::uint8_t* dst, int rowBytes, int height, qsizetype stride, int r,
                std::vector<std::uint32_t>& sums, std::vector<std::uint8_t>& empty) {
    const std::uint32_t scale = (1u << 24) / static_cast<std::uint32_t>(2 * r + 1);
    empty.assign(static_cast<std::size_t>(rowBytes), 0);
    // Maps a row number outside the image to something readable, so that the loops below need no
    // edge cases of their own.
    const auto rowAt = [&](int y) -> const std::uint8_t* {
        if constexpr (edges == BlurEdges::extended) return src + std::clamp(y, 0, height - 1) * stride;
        return y >= 0 && y < height ? src + y * stride : empty.data();
    };
    sums.assign(static_cast<std::size_t>(rowBytes), 0);
    std::uint32_t* sum = sums.data();
    // The sums start as the window around row 0, from r rows above the image to r rows below that
    // row.
    for (int y = -r; y <= r; ++y) {
        const std::uint8_t* in = rowAt(y);
        for (int x = 0; x < rowBytes; ++x) sum[x] += in[x];
    }
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = dst + y * stride;
        // The row that joins the window for y + 1 and the one that drops out of it. The leaving
        // row must still hold its unblurred values, which is why src and dst have to be different
        // buffers.
        const std::uint8_t* enter = rowAt(y + r + 1);
        const std::uint8_t* leave = rowAt(y - r);
        for (int x = 0; x < rowBytes; ++x) {
            out[x] = static_cast<std::uint8_t>((sum[x] * scale + (1u << 23)) >> 24);
            sum[x] += enter[x];
            sum[x] -= leave[x];
        }
    }
}

template <BlurEdges edges, int channels>
void blurBoxes(QImage& image, double sigma) {
    const int width = image.width();
    const int height = image.height();
    const qsizetype stride = image.bytesPerLine();
    // The scratch buffer has the image's own stride, so one stride serves both directions. The
    // vectors are declared outside the loop to keep their memory from pass to pass.
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(stride * height));
    std::vector<std::uint8_t> padded;
    std::vector<std::uint8_t> empty;
    std::vector<std::uint32_t> sums;
    // bits() detaches an image that shares its data, so other copies of it keep their unblurred
    // pixels.
    std::uint8_t* pixels = image.bits();
    for (const int w : boxWidths(sigma)) {
        const int r = (w - 1) / 2;
        // A box one pixel wide changes nothing. Sigma 1 gives the widths 1, 1 and 3, so a single
        // pass does the work.
        if (r == 0) continue;
        // Rows go from the image to the scratch buffer and columns back again, so each pass ends
        // with its result in the image and needs no extra copy.
        boxRows<edges, channels>(pixels, scratch.data(), width, height, stride, r, padded);
        boxColumns<edges>(scratch.data(), pixels, width * channels, height, stride, r, sums, empty);
    }
}

template <int channels>
void blurImage(QImage& image, double sigma, BlurEdges edges) {
    // Written as a negated comparison so that a NaN sigma is turned away too.
    if (!(sigma >= 0.3) || image.isNull()) return;
    Q_ASSERT(image.depth() == 8 * channels);
    // The edge mode is turned into a template argument here, so the inner loops carry no test for
    // it.
    if (edges == BlurEdges::extended)
        blurBoxes<BlurEdges::extended, channels>(image, sigma);
    else
        blurBoxes<BlurEdges::transparent, channels>(image, sigma);
}

}  // namespace

void blurCoverage(QImage& coverage, double sigma, BlurEdges edges) {
    blurImage<1>(coverage, sigma, edges);
}

// Blurring premultiplied bytes weights each colour by its alpha, so fully transparent pixels do
// not bleed a colour into their neighbours.
void blurPixels(QImage& image, double sigma, BlurEdges edges) {
    blurImage<4>(image, sigma, edges);
}

const ColorMatrix& lumaKeyMatrix() {
    // For an opaque grey of 100 the last row gives 200 − 10.2 = 189.8 as alpha. Greys up to 5 come
    // out at or below zero and vanish, those from 133 on are fully opaque.
    static const ColorMatrix matrix{1,      0,      0,      0, 0,  //
                                    0,      1,      0,      0, 0,  //
                                    0,      0,      1,      0, 0,  //
                                    0.598f, 1.174f, 0.228f, 0, -10.2f};
    return matrix;
}

namespace {

// The luma key's integer weights: 1/1024 units, with the rounding half folded into the offset.
struct AlphaWeights {
    int r = 0;
    int g = 0;
    int b = 0;
    int offset = 0;
};

// For the luma key this gives 612, 1202 and 233 with an offset of −10445 + 512 = −9933. Only the
// alpha row is read; m[18] is left out, as keepsColours demands that it be zero.
AlphaWeights alphaWeightsOf(const ColorMatrix& m) {
    return {static_cast<int>(std::lround(m[15] * 1024)), static_cast<int>(std::lround(m[16] * 1024)),
            static_cast<int>(std::lround(m[17] * 1024)), static_cast<int>(std::lround(m[19] * 1024)) + 512};
}

// One pixel: colours kept, alpha from the colour alone (unpremultiplied through a reciprocal
// table), premultiplied again.
inline QRgb alphaFromColour(QRgb px, const AlphaWeights& w) {
    // Entry a holds 255 / a in 16.16 fixed point, so unpremultiplying needs no division. Entry 0
    // stays zero and is not used, as transparent pixels return before the lookup.
    static const auto reciprocals = [] {
        std::array<std::uint32_t, 256> table{};
        for (int a = 1; a < 256; ++a) table[static_cast<std::size_t>(a)] = static_cast<std::uint32_t>((255u << 16) / a);
        return table;
    }();
    const unsigned a = qAlpha(px);
    // A transparent pixel has no colour to key and stays transparent, whatever the offset.
    if (a == 0) return 0;
    unsigned r = qRed(px), g = qGreen(px), b = qBlue(px);
    if (a != 255) {
        const std::uint32_t k = reciprocals[a];
        // With alpha 128 and red 64 this is (64 · 130560 + 32768) >> 16 = 128. The cap catches a
        // channel larger than its alpha, and even 255 at alpha 1 does not overflow 32 bits.
        r = std::min(255u, (r * k + 32768) >> 16);
        g = std::min(255u, (g * k + 32768) >> 16);
        b = std::min(255u, (b * k + 32768) >> 16);
    }
    // The luma key on an opaque grey of 100 gives (204700 − 9933) >> 10 = 190. A negative sum
    // shifts to a negative number and is clamped to 0.
    const int alpha = std::clamp(
        (w.r * static_cast<int>(r) + w.g * static_cast<int>(g) + w.b * static_cast<int>(b) + w.offset) >> 10, 0, 255);
    // Division by 255 rounded to nearest, without dividing: 100 at alpha 190 gives 19128 + 74 =
    // 19202, and 19202 >> 8 is 75.
    const auto premultiply = [alpha](unsigned c) {
        return (c * static_cast<unsigned>(alpha) + 128 + ((c * static_cast<unsigned>(alpha) + 128) >> 8)) >> 8;
    };
    return qRgba(static_cast<int>(premultiply(r)), static_cast<int>(premultiply(g)), static_cast<int>(premultiply(b)),
                 alpha);
}

#ifdef __SSE2__
// Four opaque pixels at once, to the same result as alphaFromColour: the weighted sum by
// multiply-add of 16-bit channels, the clamp by saturating packs, and the rounded division by 255
// in 16 bits (an opaque alpha channel stays exact: 255 · alpha / 255).
inline __m128i alphaFromOpaqueColours(__m128i pixels, const AlphaWeights& w) {
    // The caller must have checked two things: all four pixels have alpha 255, since nothing is
    // unpremultiplied here, and the three weights fit in 16 bits, since the casts below would cut
    // them.
    const __m128i zero = _mm_setzero_si128();
    // Per pixel blue, green, red, alpha as 16-bit lanes, matching the ARGB32 byte order.
    const __m128i weights = _mm_setr_epi16(static_cast<short>(w.b), static_cast<short>(w.g), static_cast<short>(w.r), 0,
                                           static_cast<short>(w.b), static_cast<short>(w.g), static_cast<short>(w.r), 0);
    const __m128i low = _mm_unpacklo_epi8(pixels, zero);
    const __m128i high = _mm_unpackhi_epi8(pixels, zero);
    // Each pixel yields two 32-bit sums, blue with green and red with the zero-weighted alpha. The
    // shift by 32 brings the second onto the first, leaving the total in the lower half of each
    // 64-bit lane.
    __m128i lowSums = _mm_madd_epi16(low, weights);
    __m128i highSums = _mm_madd_epi16(high, weights);
    lowSums = _mm_add_epi32(lowSums, _mm_srli_epi64(lowSums, 32));
    highSums = _mm_add_epi32(highSums, _mm_srli_epi64(highSums, 32));
    // Gathers the four totals from the even lanes, in pixel order.
    __m128i sums = _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(lowSums), _mm_castsi128_ps(highSums), _MM_SHUFFLE(2, 0, 2, 0)));
    sums = _mm_srai_epi32(_mm_add_epi32(sums, _mm_set1_epi32(w.offset)), 10);
    // 0..255 in 16-bit lanes: a0 a1 a2 a3.
    const __m128i alphas = _mm_max_epi16(_mm_min_epi16(_mm_packs_epi32(sums, sums), _mm_set1_epi16(255)), zero);
    // Doubling twice repeats each alpha over the four channel lanes of its pixel: a0 a0 a1 a1 …
    // first, then a0 a0 a0 a0 a1 a1 a1 a1.
    const __m128i spread = _mm_unpacklo_epi16(alphas, alphas);
    const __m128i lowAlpha = _mm_unpacklo_epi32(spread, spread);
    const __m128i highAlpha = _mm_unpackhi_epi32(spread, spread);
    const auto premultiply = [](__m128i channels, __m128i alpha) {
        // The largest product, 255 · 255 + 128 = 65153, and the 254 added to it next still fit in
        // an unsigned 16-bit lane.
        const __m128i t = _mm_add_epi16(_mm_mullo_epi16(channels, alpha), _mm_set1_epi16(128));
        return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    };
    return _mm_packus_epi16(premultiply(low, lowAlpha), premultiply(high, highAlpha));
}

// The same as alphaFromOpaqueColours for eight pixels: every step works within each 128-bit half,
// so each half is four pixels keyed exactly as there.
__attribute__((target("avx2"))) inline __m256i premultiplyByEight(__m256i channels, __m256i alpha) {
    const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(channels, alpha), _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

// The AVX2 unpack, shuffle and pack instructions do not cross the middle of the register, so the
// pixel order split by the unpacking is restored by the final pack without a permutation.
__attribute__((target("avx2"))) inline __m256i alphaFromEightOpaqueColours(__m256i pixels, const AlphaWeights& w) {
    const __m256i zero = _mm256_setzero_si256();
    const auto b = static_cast<short>(w.b);
    const auto g = static_cast<short>(w.g);
    const auto r = static_cast<short>(w.r);
    const __m256i weights = _mm256_setr_epi16(b, g, r, 0, b, g, r, 0, b, g, r, 0, b, g, r, 0);
    const __m256i low = _mm256_unpacklo_epi8(pixels, zero);
    const __m256i high = _mm256_unpackhi_epi8(pixels, zero);
    __m256i lowSums = _mm256_madd_epi16(low, weights);
    __m256i highSums = _mm256_madd_epi16(high, weights);
    lowSums = _mm256_add_epi32(lowSums, _mm256_srli_epi64(lowSums, 32));
    highSums = _mm256_add_epi32(highSums, _mm256_srli_epi64(highSums, 32));
    __m256i sums = _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(lowSums), _mm256_castsi256_ps(highSums), _MM_SHUFFLE(2, 0, 2, 0)));
    sums = _mm256_srai_epi32(_mm256_add_epi32(sums, _mm256_set1_epi32(w.offset)), 10);
    const __m256i alphas =
        _mm256_max_epi16(_mm256_min_epi16(_mm256_packs_epi32(sums, sums), _mm256_set1_epi16(255)), zero);
    const __m256i spread = _mm256_unpacklo_epi16(alphas, alphas);
    return _mm256_packus_epi16(premultiplyByEight(low, _mm256_unpacklo_epi32(spread, spread)),
                               premultiplyByEight(high, _mm256_unpackhi_epi32(spread, spread)));
}

// Keys a row eight pixels at a time as far as whole groups of eight go; returns where it stopped.
// The weights by value: through a reference they might alias the row, and be read again per group.
__attribute__((target("avx2"))) int alphaFromColoursByEight(QRgb* line, int width, const AlphaWeights w) {
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xff000000u));
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        auto* eight = reinterpret_cast<__m256i*>(line + x);
        const __m256i pixels = _mm256_loadu_si256(eight);
        // True when the alpha byte of all eight pixels is 255. A mixed group goes pixel by pixel
        // instead, and a group of zeros is left as it is, since keying would give zeros again.
        if (_mm256_testc_si256(pixels, opaque)) {
            _mm256_storeu_si256(eight, alphaFromEightOpaqueColours(pixels, w));
        } else if (!_mm256_testz_si256(pixels, pixels)) {
            for (int i = 0; i < 8; ++i) line[x + i] = alphaFromColour(line[x + i], w);
        }
    }
    return x;
}
#endif

void alphaFromColour(QImage& image, const ColorMatrix& m) {
    const AlphaWeights w = alphaWeightsOf(m);
    const int width = image.width();
#ifdef __SSE2__
    // The multiply-add takes 16-bit weights.
    const bool shortWeights = std::max({std::abs(w.r), std::abs(w.g), std::abs(w.b)}) <= 32767;
    // Asked at run time, because the eight-pixel functions carry their own AVX2 target and must
    // not run on a processor without it.
    static const bool byEight = __builtin_cpu_supports("avx2");
#endif
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        int x = 0;
#ifdef __SSE2__
        // The three loops share x, each taking over where the one before stopped. A row of 15
        // pixels is keyed as 8, then 4, then 3 single ones; with weights too large for 16 bits the
        // last loop does the whole row.
        if (shortWeights && byEight) x = alphaFromColoursByEight(line, width, w);
        const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xff000000u));
        for (; shortWeights && x + 4 <= width; x += 4) {
            auto* four = reinterpret_cast<__m128i*>(line + x);
            const __m128i pixels = _mm_loadu_si128(four);
            const __m128i alphas = _mm_and_si128(pixels, opaque);
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, opaque)) == 0xffff) {
                _mm_storeu_si128(four, alphaFromOpaqueColours(pixels, w));
            } else if (_mm_movemask_epi8(_mm_cmpeq_epi32(pixels, _mm_setzero_si128())) != 0xffff) {
                for (int i = 0; i < 4; ++i) line[x + i] = alphaFromColour(line[x + i], w);
            }
        }
#endif
        for (; x < width; ++x) line[x] = alphaFromColour(line[x], w);
    }
}

bool keepsColours(const ColorMatrix& m) {
    const ColorMatrix identity{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0};
    // The first three rows must be exactly the identity and alpha must not depend on the input
    // alpha, because alphaFromColour uses neither. The remaining alpha weights and the offset are
    // free.
    return std::equal(m.begin(), m.begin() + 15, identity.begin()) && m[18] == 0;
}

}  // namespace

void applyColorMatrix(QImage& image, const ColorMatrix& m) {
    Q_ASSERT(image.format() == QImage::Format_ARGB32_Premultiplied);
    if (keepsColours(m)) return alphaFromColour(image, m);
    const auto clamp255 = [](float v) { return std::clamp(v, 0.0f, 255.0f); };
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = line[x];
            const int a = qAlpha(px);
            float r = 0, g = 0, b = 0;
            if (a == 255) {
                r = static_cast<float>(qRed(px));
                g = static_cast<float>(qGreen(px));
                b = static_cast<float>(qBlue(px));
            } else if (a > 0) {
                // At alpha 128 a stored red of 64 stands for 127.5. For alpha 0 the colours stay
                // zero, yet the matrix still runs, so its offsets can make a transparent pixel
                // visible.
                const float unpremultiply = 255.0f / static_cast<float>(a);
                r = static_cast<float>(qRed(px)) * unpremultiply;
                g = static_cast<float>(qGreen(px)) * unpremultiply;
                b = static_cast<float>(qBlue(px)) * unpremultiply;
            }
            const float fa = static_cast<float>(a);
            const float nr = clamp255(m[0] * r + m[1] * g + m[2] * b + m[3] * fa + m[4]);
            const float ng = clamp255(m[5] * r + m[6] * g + m[7] * b + m[8] * fa + m[9]);
            const float nb = clamp255(m[10] * r + m[11] * g + m[12] * b + m[13] * fa + m[14]);
            const float na = clamp255(m[15] * r + m[16] * g + m[17] * b + m[18] * fa + m[19]);
            // Colours are clamped as unpremultiplied values first and scaled by the new, clamped
            // alpha afterwards; the added 0.5 rounds to nearest.
            const float k = na / 255.0f;
            line[x] = qRgba(static_cast<int>(nr * k + 0.5f), static_cast<int>(ng * k + 0.5f),
                            static_cast<int>(nb * k + 0.5f), static_cast<int>(na + 0.5f));
        }
    }
}

QImage colorizeCoverage(const QImage& coverage, const QColor& color) {
    // The new image's memory is uninitialised, and the loops below write each pixel of it. The
    // coverage is read as one byte per pixel.
    QImage result(coverage.size(), QImage::Format_ARGB32_Premultiplied);
    const QRgb rgba = color.rgba();
    const int a = qAlpha(rgba);
    for (int y = 0; y < coverage.height(); ++y) {
        const std::uint8_t* in = coverage.constScanLine(y);
        auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < coverage.width(); ++x) {
            // Coverage times the colour's own alpha, then premultiplied.
            const int alpha = (in[x] * a + 127) / 255;
            // Adding 127 before dividing by 255 rounds to nearest. Coverage 128 with a colour
            // alpha of 128 gives 16511 / 255 = 64, and a red of 200 is then stored as 12927 / 255
            // = 50.
            out[x] = qRgba((qRed(rgba) * alpha + 127) / 255, (qGreen(rgba) * alpha + 127) / 255,
                           (qBlue(rgba) * alpha + 127) / 255, alpha);
        }
    }
    return result;
}

}  // namespace brivon
