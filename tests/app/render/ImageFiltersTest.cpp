#include "RenderTestSupport.h"

#include "render/ImageFilters.h"

#include <numeric>
#include <random>
#include <vector>

using namespace brivon;
using brivon::testing::near;

namespace {

QImage edge(int width, int height) {
    QImage image(width, height, QImage::Format_Alpha8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.scanLine(y)[x] = x < width / 2 ? 255 : 0;
    return image;
}

}  // namespace

TEST(ImageFilters, BlurSpreadsAnEdgeLikeAGaussian) {
    QImage image = edge(200, 200);
    blurCoverage(image, 10);
    const uchar* row = image.constScanLine(100);
    // The normal distribution: half at the edge, 84 % and 16 % one sigma either side.
    EXPECT_NEAR(row[100], 128, 10);
    EXPECT_NEAR(row[90], 214, 10);
    EXPECT_NEAR(row[110], 41, 10);
    EXPECT_EQ(row[40], 255);
    EXPECT_EQ(row[160], 0);
    // Far from the top and bottom every row is alike; beyond the image counts as empty.
    EXPECT_EQ(image.constScanLine(60)[100], row[100]);
    EXPECT_LT(image.constScanLine(0)[40], 160);
}

TEST(ImageFilters, BlurKeepsTheCoverageOfAShapeAwayFromTheBorders) {
    QImage image(100, 100, QImage::Format_Alpha8);
    image.fill(0);
    for (int y = 40; y < 60; ++y)
        for (int x = 40; x < 60; ++x) image.scanLine(y)[x] = 255;
    const auto total = [](const QImage& img) {
        long sum = 0;
        for (int y = 0; y < img.height(); ++y) sum += std::accumulate(img.constScanLine(y), img.constScanLine(y) + img.width(), 0L);
        return sum;
    };
    const long before = total(image);
    blurCoverage(image, 6);
    EXPECT_NEAR(static_cast<double>(total(image)), static_cast<double>(before), before * 0.02);
    EXPECT_GT(image.constScanLine(50)[50], 200);
    EXPECT_GT(image.constScanLine(50)[36], 0);

    QImage untouched = edge(20, 2);
    blurCoverage(untouched, 0.2);
    EXPECT_EQ(untouched, edge(20, 2));
}

TEST(ImageFilters, LumaKeyTurnsBrightnessIntoAlphaAndKeepsTheColour) {
    struct Case {
        QColor in;
        int alpha;
    };
    const Case cases[] = {
        {QColor(0, 0, 0), 0},
        {QColor(5, 5, 5), 0},  // luma at most 5.1 of 255 is fully transparent
        {QColor(128, 128, 128), 246},
        {QColor(255, 255, 255), 255},
        {QColor(255, 0, 0), 142},
        {QColor(0, 255, 0), 255},
        {QColor(0, 0, 255), 48},
        {QColor(255, 255, 255, 100), 255},  // the input's own alpha does not count
    };
    for (const Case& c : cases) {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setPixel(0, 0, qPremultiply(c.in.rgba()));
        applyColorMatrix(image, lumaKeyMatrix());
        QColor expected = c.in;
        expected.setAlpha(c.alpha);
        EXPECT_TRUE(near(image.pixel(0, 0), expected, 2)) << c.in.name().toStdString();
    }
}

TEST(ImageFilters, LumaKeyGivesEveryPixelTheSameWhateverItsNeighbours) {
    // Opaque colours across the cube, then runs with transparent and translucent pixels among
    // them: keyed as rows, and again as a single column where each pixel is keyed on its own.
    std::vector<QRgb> pixels;
    for (int r = 0; r < 256; r += 5)
        for (int g = 0; g < 256; g += 5)
            for (int b = 0; b < 256; b += 5) pixels.push_back(qRgb(r, g, b));
    for (int i = 0; i < 4096; ++i) {
        const int alpha = i % 7 == 0 ? 0 : i % 3 == 0 ? (i * 37) % 256 : 255;
        pixels.push_back(qPremultiply(qRgba((i * 13) % 256, (i * 29) % 256, (i * 71) % 256, alpha)));
    }
    const int width = 1000;
    const int rows = static_cast<int>(pixels.size()) / width;
    QImage wide(width, rows, QImage::Format_ARGB32_Premultiplied);
    QImage column(1, width * rows, QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < width * rows; ++i) {
        wide.setPixel(i % width, i / width, pixels[static_cast<std::size_t>(i)]);
        column.setPixel(0, i, pixels[static_cast<std::size_t>(i)]);
    }
    applyColorMatrix(wide, lumaKeyMatrix());
    applyColorMatrix(column, lumaKeyMatrix());
    int differing = 0;
    for (int i = 0; i < width * rows; ++i) differing += wide.pixel(i % width, i / width) != column.pixel(0, i);
    EXPECT_EQ(differing, 0);
}

namespace {

// How many of the pixels keyed as rows of `width` differ from the same pixels keyed one by one
// (a column one pixel wide, where no run of pixels is keyed at once).
int lumaKeyDifferencesByRow(const std::vector<QRgb>& pixels, int width) {
    const int count = static_cast<int>(pixels.size());
    const int rows = (count + width - 1) / width;
    QImage wide(width, rows, QImage::Format_ARGB32_Premultiplied);
    wide.fill(0);
    QImage column(1, count, QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < count; ++i) {
        reinterpret_cast<QRgb*>(wide.scanLine(i / width))[i % width] = pixels[static_cast<std::size_t>(i)];
        *reinterpret_cast<QRgb*>(column.scanLine(i)) = pixels[static_cast<std::size_t>(i)];
    }
    applyColorMatrix(wide, lumaKeyMatrix());
    applyColorMatrix(column, lumaKeyMatrix());
    int differing = 0;
    for (int i = 0; i < count; ++i)
        differing += reinterpret_cast<const QRgb*>(wide.constScanLine(i / width))[i % width] !=
                     *reinterpret_cast<const QRgb*>(column.constScanLine(i));
    return differing;
}

}  // namespace

TEST(ImageFilters, LumaKeyOfEveryOpaqueColourIsTheSameInRowsAsAlone) {
    // All 2^24 colours, a red at a time; the odd width leaves short tails at the rows' ends.
    int differing = 0;
    std::vector<QRgb> pixels(1 << 16);
    for (int r = 0; r < 256; ++r) {
        for (int i = 0; i < (1 << 16); ++i) pixels[static_cast<std::size_t>(i)] = qRgb(r, i >> 8, i & 0xff);
        differing += lumaKeyDifferencesByRow(pixels, 1021);
    }
    EXPECT_EQ(differing, 0);
}

TEST(ImageFilters, LumaKeyOfMixedRunsIsTheSameInRowsAsAlone) {
    // Runs of opaque, empty and translucent pixels (any premultiplied value, and channels above
    // their alpha too) of random lengths, so that groups of pixels come whole and mixed.
    std::mt19937 random(20261215);
    const auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::vector<QRgb> pixels;
    while (pixels.size() < 1'000'000) {
        const int kind = below(4);
        for (int run = 1 + below(20); run > 0; --run) {
            const int alpha = kind == 0 ? 255 : kind == 1 ? 0 : 1 + below(254);
            const int top = kind == 3 ? 256 : alpha + 1;
            pixels.push_back(kind == 1 ? 0u : qRgba(below(top), below(top), below(top), alpha));
        }
    }
    for (const int width : {1000, 1003, 7})
        EXPECT_EQ(lumaKeyDifferencesByRow(pixels, width), 0) << width;
}
