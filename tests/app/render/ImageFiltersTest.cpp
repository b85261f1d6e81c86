#include "RenderTestSupport.h"

#include "render/ImageFilters.h"

#include <numeric>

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
