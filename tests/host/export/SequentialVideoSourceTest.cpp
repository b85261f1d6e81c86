#include "MakeMedia.h"
#include "NumberedVideo.h"

#include "native/SequentialVideoSource.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>

using namespace brivon;
using brivon::testing::makeMedia;

namespace {

// 6 s at 30 fps that show their frame number.
class NumberedFrames : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new QTemporaryDir;
        brivon::testing::makeNumberedVideo(folder->filePath("numbered.mp4"), 30, 6);
    }
    static void TearDownTestSuite() { delete folder; }

    static int numberOf(const QImage& picture) { return brivon::testing::frameNumberOf(picture); }

    static inline QTemporaryDir* folder = nullptr;
};

}  // namespace

TEST_F(NumberedFrames, FramesInTimeOrderAreEachDecodedOnceByOneReading) {
    auto source = SequentialVideoSource::open(folder->filePath("numbered.mp4"));
    ASSERT_TRUE(source);
    for (int n = 0; n < 180; ++n) {
        const std::optional<QImage> frame = source->frame(n / 30.0);
        ASSERT_TRUE(frame) << n;
        ASSERT_EQ(numberOf(*frame), n);
    }
    EXPECT_EQ(source->readings(), 1);
    EXPECT_EQ(source->framesRead(), 180);
    // A time just before a frame shows the one before it; past the end, the last one.
    EXPECT_EQ(numberOf(*source->frame(181 / 30.0 - 0.001)), 179);
    EXPECT_EQ(numberOf(*source->frame(60)), 179);
}

TEST_F(NumberedFrames, OnlyAStepBackOfMoreThanHalfASecondReadsAnew) {
    auto source = SequentialVideoSource::open(folder->filePath("numbered.mp4"));
    ASSERT_TRUE(source);
    EXPECT_EQ(numberOf(*source->frame(5.0)), 150);
    EXPECT_EQ(numberOf(*source->frame(4.7)), 150);
    EXPECT_EQ(source->readings(), 1);
    EXPECT_EQ(numberOf(*source->frame(4.4)), 132);
    EXPECT_EQ(source->readings(), 2);
    EXPECT_LT(source->framesRead(), 180);
}

TEST_F(NumberedFrames, AReadingStartedAheadIsTheOneThatFramesAreTakenFrom) {
    auto source = SequentialVideoSource::open(folder->filePath("numbered.mp4"));
    ASSERT_TRUE(source);
    source->prefetch(2.0);
    EXPECT_EQ(numberOf(*source->frame(2.0)), 60);
    // Asked again while it reads, from elsewhere: the reading goes on.
    source->prefetch(0.0);
    EXPECT_EQ(numberOf(*source->frame(2.1)), 63);
    EXPECT_EQ(source->readings(), 1);
    // After a stop it starts one again.
    source->stop();
    source->prefetch(1.0);
    EXPECT_EQ(numberOf(*source->frame(1.0)), 30);
    EXPECT_EQ(source->readings(), 2);
}

TEST(SequentialVideoSource, TurnsFramesUprightAndIgnoresFilesWithoutPictures) {
    QTemporaryDir folder;
    // White on the left, black on the right, with a display matrix of a quarter turn: ffmpeg
    // itself shows it with the white half at the bottom.
    makeMedia(folder.filePath("upright.mp4"),
              {"-f", "lavfi", "-i", "color=white:s=64x32:d=1,drawbox=x=32:y=0:w=32:h=32:color=black:t=fill", "-c:v",
               "libx264", "-pix_fmt", "yuv420p"});
    makeMedia(folder.filePath("turned.mp4"), {"-i", folder.filePath("upright.mp4"), "-c", "copy", "-metadata:s:v:0", "rotate=90"});
    makeMedia(folder.filePath("sound.m4a"), {"-f", "lavfi", "-i", "sine=d=1", "-c:a", "aac"});
    auto source = SequentialVideoSource::open(folder.filePath("turned.mp4"));
    ASSERT_TRUE(source);
    const QImage frame = *source->frame(0);
    EXPECT_EQ(frame.size(), QSize(32, 64));
    EXPECT_LT(qGray(frame.pixel(16, 8)), 50);
    EXPECT_GT(qGray(frame.pixel(16, 56)), 200);
    EXPECT_FALSE(SequentialVideoSource::open(folder.filePath("sound.m4a")));
    EXPECT_FALSE(SequentialVideoSource::open(folder.filePath("missing.mp4")));
}
