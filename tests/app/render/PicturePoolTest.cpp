// The decoder's picture memory: reused once no copy of a picture is left.
#include "render/video/PicturePool.h"

#include <gtest/gtest.h>

namespace brivon {
namespace {

TEST(PicturePool, MemoryComesBackOnlyWhenTheLastCopyGoes) {
    const std::shared_ptr<PicturePool> pool = PicturePool::create();
    QImage first = pool->picture(64, 32);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.format(), QImage::Format_RGB32);
    EXPECT_EQ(first.size(), QSize(64, 32));
    const uchar* bytes = first.constBits();
    first.fill(Qt::red);

    // A copy still shown keeps the bytes: the next picture gets others.
    QImage shown = first;
    first = QImage();
    QImage second = pool->picture(64, 32);
    EXPECT_NE(second.constBits(), bytes);
    EXPECT_EQ(shown.pixel(10, 10), qRgb(255, 0, 0));

    shown = QImage();
    const QImage third = pool->picture(64, 32);
    EXPECT_EQ(third.constBits(), bytes);
    // Another size never reuses them.
    second = QImage();
    EXPECT_NE(pool->picture(32, 32).constBits(), bytes);
}

TEST(PicturePool, PicturesOutliveTheirPoolAndAbsurdSizesGiveNothing) {
    QImage kept;
    {
        const std::shared_ptr<PicturePool> pool = PicturePool::create();
        kept = pool->picture(16, 16);
        EXPECT_TRUE(pool->picture(0, 16).isNull());
        EXPECT_TRUE(pool->picture(1 << 30, 1 << 30).isNull());
    }
    kept.fill(Qt::blue);
    EXPECT_EQ(kept.pixel(3, 3), qRgb(0, 0, 255));
}

}  // namespace
}  // namespace brivon
