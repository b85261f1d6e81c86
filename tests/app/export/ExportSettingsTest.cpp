#include "export/ExportClockText.h"
#include "export/ExportDialog.h"
#include "export/ExportFrameGrid.h"
#include "export/ExportSettings.h"
#include "export/ExportSizeLimit.h"

#include <gtest/gtest.h>

#include <vector>

using namespace brivon;
using namespace std::chrono_literals;

namespace {

ExportSettings at(double w, double h, VideoCodec codec = VideoCodec::h264, ExportMode mode = ExportMode::native) {
    return {.resolution = QSizeF(w, h), .codec = codec, .mode = mode};
}

}  // namespace

TEST(ExportSettings, BitRatesFollowSizeRateQualityAndCodec) {
    struct Case {
        ExportSettings settings;
        qint64 bitrate;
    };
    for (const Case& c : {Case{at(1920, 1080), 10'575'360}, Case{at(1920, 1080, VideoCodec::hevc), 6'873'984},
                          Case{at(640, 360).copyWith({.fps = 24, .quality = 0.0}), 1'000'000},
                          Case{at(3840, 2160).copyWith({.fps = 60, .quality = 1.0}), 124'416'000},
                          Case{at(1920, 1080, VideoCodec::prores), 0}})
        EXPECT_EQ(c.settings.videoBitrate(), c.bitrate) << c.settings.resolution.width();
}

TEST(ExportSettings, EstimatesOfSizeAndTime) {
    EXPECT_EQ(at(1920, 1080).estimateBytes(10s), 13'459'200);
    EXPECT_EQ(at(1920, 1080).copyWith({.audioBitrateKbps = 0}).estimateBytes(10s), 13'219'200);
    EXPECT_EQ(at(1920, 1080, VideoCodec::prores).copyWith({.audioBitrateKbps = 0}).estimateBytes(1s), 55'987'200);

    EXPECT_EQ(at(1920, 1080).estimateTime(10s, false), 3693ms);
    EXPECT_EQ(at(1920, 1080, VideoCodec::prores).estimateTime(10s, false), 1878ms);
    EXPECT_EQ(at(1920, 1080, VideoCodec::h264, ExportMode::fast).estimateTime(10s, false), 13s);
    EXPECT_EQ(at(1920, 1080, VideoCodec::h264, ExportMode::precise).estimateTime(10s, true), 39s);
    EXPECT_EQ(at(1280, 720, VideoCodec::h264, ExportMode::precise).estimateTime(10s, false), 9s);

    // A range that ends before it starts is empty: only the constant parts remain.
    const ExportSettings backwards = at(1920, 1080).copyWith({.start = 12s, .end = 10s});
    EXPECT_EQ(backwards.length(), 0s);
    EXPECT_EQ(backwards.estimateBytes(backwards.length()), 0);
    EXPECT_EQ(backwards.estimateTime(backwards.length(), true), 1s);
    EXPECT_EQ(backwards.copyWith({.mode = ExportMode::fast}).estimateTime(0s, true), 3s);
    EXPECT_EQ(backwards.copyWith({.mode = ExportMode::precise}).estimateTime(0s, true), 3s);
}

TEST(ExportSettings, TextsOfTheDialog) {
    EXPECT_EQ(ExportDialog::fileNameFor("a/b:c", VideoCodec::h264), "a_b_c.mp4");
    EXPECT_EQ(ExportDialog::fileNameFor("show*?\"<>|\\", VideoCodec::prores), "show_______.mov");
    EXPECT_EQ(ExportDialog::sizeText(13'459'200), "13 MB");
    EXPECT_EQ(ExportDialog::sizeText(2'147'483'648), "2.00 GB");
    EXPECT_EQ(ExportDialog::sizeText(1'048'576), "1024 KB");
    EXPECT_EQ(exportClockText(0s), "00:00");
    EXPECT_EQ(exportClockText(3723s), "62:03");

    const ExportProgress half{.fraction = 0.5, .elapsed = 10s};
    EXPECT_EQ(ExportDialog::remainingOf(half), Duration(10s));
    EXPECT_EQ(ExportDialog::remainingOf({.fraction = 0.01, .elapsed = 10s}), std::nullopt);
    EXPECT_EQ(ExportDialog::remainingOf({.fraction = 0.5, .done = true, .elapsed = 10s}), std::nullopt);
}

TEST(ExportSizeLimit, ASizeBeyondTheCodecOrTheMemoryIsOfferedSmallerAtItsAspect) {
    using Reason = ExportSizeLimit::Reason;
    constexpr qint64 gib = qint64(1) << 30;
    struct Case {
        QSizeF wanted;
        qint64 memory;
        ExportSizeLimit offered;
    };
    for (const Case& c : {Case{{9600, 1080}, 8 * gib, {{9600, 1080}, Reason::none}},
                          Case{{16384, 16384}, 32 * gib, {{16384, 16384}, Reason::none}},
                          Case{{20000, 2000}, 32 * gib, {{16384, 1638}, Reason::codec}},
                          Case{{1080, 32768}, 32 * gib, {{540, 16384}, Reason::codec}},
                          // At 16384² the frames take 16 GiB: with 8 GiB, sides √2 shorter.
                          Case{{16384, 16384}, 8 * gib, {{11584, 11584}, Reason::memory}},
                          Case{{3840, 2160}, 0, {{2, 2}, Reason::memory}}}) {
        EXPECT_EQ(ExportSizeLimit::of(c.wanted, VideoCodec::h264, c.memory), c.offered)
            << c.wanted.width() << "x" << c.wanted.height();
    }
    EXPECT_GT(ExportSizeLimit::memoryBudget(), 0);
}

// Real time captures land on the writer's frame grid; the range ends at its last frame, however
// late the last captures come.
TEST(ExportFrameGrid, RealTimeWritesTheRangesFrameCount) {
    struct Case {
        const char* name;
        int fps;
        Duration length;
        std::vector<qint64> capturesMs;
        std::vector<qint64> frames;  // what the writer numbers them, in order
    };
    const std::vector<Case> cases{
        // A capture in the last half frame used to become one frame more than the range holds.
        {"last half frame", 30, 4500ms, {0, 4400, 4433, 4460, 4490, 4499}, {0, 132, 133, 134}},
        {"on time", 30, 100ms, {0, 33, 67, 100}, {0, 1, 2}},
        // Two captures nearest to one frame: the later one goes on to the next.
        {"collision", 30, 200ms, {0, 30, 36, 100, 166, 180}, {0, 1, 2, 3, 5}},
        {"24 fps, 1.01 s", 24, 1010ms, {0, 958, 990, 1000, 1009}, {0, 23, 24}},
        // A capture nearest to a frame past the range goes on its last one, which is free.
        {"past the end", 30, 1s, {0, 900, 990, 999}, {0, 27, 29}},
    };
    for (const Case& c : cases) {
        RealTimeFrames frames(c.fps, c.length);
        std::vector<qint64> written;
        for (const qint64 ms : c.capturesMs) {
            const qint64 frame = frames.admit(ms);
            if (frame < 0) break;
            written.push_back(frame);
        }
        EXPECT_EQ(written, c.frames) << c.name;
        EXPECT_EQ(frames.written(), frames.frameCount()) << c.name;
        EXPECT_EQ(frames.closingFrame(), -1) << c.name;
        // The writer gives each admitted capture, sent at its frame's time, that frame.
        const ExportFrameGrid grid(c.fps);
        qint64 last = -1;
        for (std::size_t i = 0; i < written.size(); ++i) {
            last = grid.frameOf(grid.timeOf(written[i]), last);
            EXPECT_EQ(last, written[i]) << c.name << " #" << i;
        }
    }
    EXPECT_EQ(RealTimeFrames(30, 4500ms).frameCount(), 135);
    EXPECT_EQ(RealTimeFrames(24, 1010ms).frameCount(), 25);

    // Captures that stop short: the last one is written once more on the range's last frame.
    RealTimeFrames stopped(60, 1s);
    EXPECT_EQ(stopped.closingFrame(), -1);
    for (const qint64 ms : {0, 17, 83}) stopped.admit(ms);
    EXPECT_EQ(stopped.closingFrame(), 59);

    // A frame's time in whole milliseconds goes back to that frame at every rate.
    for (const int fps : {1, 24, 25, 30, 50, 60, 120, 240}) {
        const ExportFrameGrid grid(fps);
        for (qint64 frame = 0; frame < 2000; ++frame) ASSERT_EQ(grid.frameOf(grid.timeOf(frame), -1), frame) << fps;
    }
}
