// Masks of the native compositor on pictures that share their pixels with a cache.
#include "native/NativeCompositor.h"

#include <gtest/gtest.h>

#include <QColor>

using namespace brivon;

namespace {

// An image drawn as it was read (1280 × 720, alpha) is the image cache's own pixels: masking it
// works on a copy, masked in every band of rows, and leaves the cache's image as it was.
TEST(NativeMasking, ASharedPictureIsMaskedInItsOwnCopy) {
    QImage cached(NativeCompositor::srcSize, QImage::Format_ARGB32_Premultiplied);
    cached.fill(QColor(255, 0, 0, 200));
    const QImage kept = cached;
    QImage mask(NativeCompositor::srcSize, QImage::Format_Grayscale8);
    mask.fill(0);
    for (int y = 0; y < mask.height(); ++y) std::fill_n(mask.scanLine(y), 640, uchar(255));

    const QImage pixels = NativeCompositor::masked(NativePicture::ofImage(cached), mask).pixels();
    for (int y = 0; y < 720; y += 45) {
        EXPECT_EQ(qAlpha(pixels.pixel(100, y)), 200) << y;
        EXPECT_EQ(qAlpha(pixels.pixel(1000, y)), 0) << y;
        EXPECT_EQ(qAlpha(kept.pixel(1000, y)), 200) << y;
    }
}

}  // namespace
