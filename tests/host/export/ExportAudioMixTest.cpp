/*
 * Mixes clips made with ffmpeg and checks single samples of the result, which is interleaved
 * stereo at 44,100 frames a second. The media is made once for the suite; each test passes its
 * clips through the fixture's mix() and picks frames with left(). Placement, fades and limiting
 * are each tested with known sample values.
 */
#include "MakeMedia.h"

#include "export/ExportAudioMix.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>

using namespace brivon::host;
using brivon::testing::makeMedia;

namespace {

class AudioMix : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new QTemporaryDir;
        // 4 s of a steady 0.5 on both channels, and of a full-scale sine, as 32-bit floats.
        makeMedia(folder->filePath("half.wav"),
                  {"-f", "lavfi", "-i", "aevalsrc=0.5|0.5:s=44100:d=4", "-c:a", "pcm_f32le"});
        makeMedia(folder->filePath("sine.wav"),
                  {"-f", "lavfi", "-i", "aevalsrc=sin(2*PI*441*t)|sin(2*PI*441*t):s=44100:d=4", "-c:a", "pcm_f32le"});
    }
    static void TearDownTestSuite() { delete folder; }

    // The default limit, 1000 s, lies far beyond the clips, so it cuts nothing.
    static std::vector<float> mix(const std::vector<ExportAudioClip>& clips, qint64 limitMs = 1'000'000) {
        return ExportAudioMix::mix(clips, limitMs, stop);
    }
    // Frame n has its left sample at 2n and its right one at 2n + 1.
    static float left(const std::vector<float>& mixed, qint64 frame) { return mixed[static_cast<std::size_t>(2 * frame)]; }

    static inline QTemporaryDir* folder = nullptr;
    static inline const std::atomic_bool stop{false};
};

}  // namespace

TEST_F(AudioMix, AClipSoundsFromItsStartForItsLength) {
    // The first clip covers frames 44,100 to 132,299. The second has no path and ends at the same
    // 3000 ms.
    const std::vector<float> mixed = mix({{.path = folder->filePath("half.wav"), .startMs = 1000, .lengthMs = 2000},
                                          {.startMs = 0, .lengthMs = 3000}});
    ASSERT_EQ(mixed.size(), 2u * 132'300);
    EXPECT_EQ(left(mixed, 44'099), 0.0f);
    EXPECT_FLOAT_EQ(left(mixed, 44'100), 0.5f);
    EXPECT_FLOAT_EQ(mixed[2 * 132'299 + 1], 0.5f);
    // Cut where the video ends; a start before 0 counts as 0.
    EXPECT_EQ(mix({{.path = folder->filePath("half.wav"), .startMs = 0, .lengthMs = 3000}}, 1000).size(), 2u * 44'100);
    const ExportAudioClip early = ExportAudioClip::read(brivon::ui::ChannelValue::Map{{"startMs", -500}, {"lengthMs", 1000}});
    EXPECT_EQ(early.startMs, 0);
}

TEST_F(AudioMix, FadesRampTheGainAlongTheClipsOwnSpan) {
    const std::vector<float> in = mix({{.path = folder->filePath("half.wav"), .lengthMs = 2000, .fadeInMs = 500}});
    EXPECT_EQ(left(in, 0), 0.0f);
    // 11,025 frames are 250 ms, half of the fade: 0.5 × 0.5 = 0.25.
    EXPECT_FLOAT_EQ(left(in, 11'025), 0.25f);
    EXPECT_FLOAT_EQ(left(in, 22'050), 0.5f);
    // The export starts one second into a clip with a two-second fade-in: half way up already.
    const std::vector<float> skipped =
        mix({{.path = folder->filePath("half.wav"), .lengthMs = 1000, .skipMs = 1000, .fadeInMs = 2000}});
    EXPECT_FLOAT_EQ(left(skipped, 0), 0.25f);
}

TEST_F(AudioMix, OverlappingClipsAddUpAndAreLimitedToFullScale) {
    const ExportAudioClip sine{.path = folder->filePath("sine.wav"), .lengthMs = 1000};
    const std::vector<float> mixed = mix({sine, sine});
    EXPECT_EQ(*std::max_element(mixed.begin(), mixed.end()), 1.0f);
    EXPECT_EQ(*std::min_element(mixed.begin(), mixed.end()), -1.0f);
    // Scaling the sum down instead of clipping it would reach 1.0 just at the 441 peaks of each
    // channel, 882 samples in all.
    EXPECT_GT(std::count(mixed.begin(), mixed.end(), 1.0f), 1000);
    // A quarter period in: 2 × sin(π/2) would be 2.
    EXPECT_EQ(left(mixed, 25), 1.0f);
}
