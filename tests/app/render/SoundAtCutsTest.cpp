// What reaches the sound server's sink at a seam of one video and at a seek, video sound and
// timeline audio: the old place's sound stops at the cut and the new place's is heard from its
// start. The media's sound is a time code (each sample's value says its time), so every sample
// recorded from the sink's monitor tells which moment of the media it is.
#include "MakeMedia.h"
#include "PlayedLevel.h"
#include "TestSupport.h"

#include "audio/FfmpegAudioPlayer.h"
#include "audio/SoundOutput.h"
#include "render/video/FfmpegVideoPlayer.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>
#include <thread>

namespace brivon::testing {
namespace {

constexpr double codeSeconds = 4;
constexpr int monitorRate = 48000;

// The sound of a media time t: 0.05 + 0.9 · t / length, on both channels: silence reads as none.
QString timeCode() {
    const QString value = QStringLiteral("0.05+0.9*t/%1").arg(codeSeconds);
    return QStringLiteral("aevalsrc=exprs=%1|%1:s=%2:d=%3").arg(value).arg(monitorRate).arg(codeSeconds);
}

std::optional<double> timeOfSample(qint16 sample) {
    const double value = sample / 32768.0;
    if (value < 0.03) return std::nullopt;
    return (value - 0.05) / 0.9 * codeSeconds;
}

// Everything the monitor recorded until the media from `fromUs` has played on past `span`.
std::vector<qint16> heardUntilPlayedPast(PlayedSound& monitor, qint64 fromUs, std::chrono::milliseconds span) {
    const double past = fromUs / 1e6 + span.count() / 1e3;
    return monitor.recordedUntil([past](qint16 sample) {
        const std::optional<double> t = timeOfSample(sample);
        return t && *t >= past && *t < past + 0.1;
    });
}

// What the monitor heard around a cut from `outUs` (old place) to `inUs` (new place, earlier in
// the media by more than the spans looked at).
struct HeardCut {
    // Old sound heard past the out-point, new sound missing from the in-point on, silence between.
    double runOnMs = 0;
    double lostMs = 0;
    double gapMs = 0;
    // What of the new place's first 300 ms after its first sample was skipped.
    double skippedMs = 0;
    bool newHeard = false;
};

HeardCut measureCut(const std::vector<qint16>& samples, qint64 outUs, qint64 inUs) {
    const double out = outUs / 1e6;
    const double in = inUs / 1e6;
    HeardCut heard;
    std::optional<std::size_t> lastOld;
    std::optional<std::size_t> firstNew;
    std::optional<double> previousNew;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::optional<double> t = timeOfSample(samples[i]);
        if (!t) continue;
        if (*t >= in && *t < in + 0.5) {
            if (!firstNew) {
                firstNew = i;
                heard.lostMs = (*t - in) * 1000;
                heard.newHeard = true;
            }
            // A sample's time reads to about 0.15 ms: more between two is a skip.
            if (previousNew && *t < in + 0.3 && *t - *previousNew > 0.001) heard.skippedMs += (*t - *previousNew) * 1000;
            previousNew = t;
        } else if (*t >= in + 0.5 && !firstNew) {
            lastOld = i;
            if (*t > out) heard.runOnMs += 1000.0 / monitorRate;
        }
    }
    if (lastOld && firstNew && *firstNew > *lastOld) heard.gapMs = double(*firstNew - *lastOld - 1) * 1000 / monitorRate;
    return heard;
}

// `pictureLateMs`: how far the clock had gone past the in-point once the new place's picture and
// sound were decoded; the sound keeps step with it.
bool cleanCut(const HeardCut& heard, double pictureLateMs) {
    return heard.newHeard && heard.runOnMs <= 25 && heard.lostMs <= 25 && heard.lostMs + heard.skippedMs <= 25 + pictureLateMs;
}

void expectCleanCut(const HeardCut& heard, double pictureLateMs) {
    ASSERT_TRUE(heard.newHeard) << "the new place was never heard";
    EXPECT_LE(heard.runOnMs, 25) << "old sound past its out-point";
    EXPECT_LE(heard.lostMs, 25) << "new sound missing from its in-point";
    EXPECT_LE(heard.lostMs + heard.skippedMs, 25 + pictureLateMs) << "new sound missing in its first 300 ms";
    std::cout << "run on " << heard.runOnMs << " ms, lost " << heard.lostMs << " ms, skipped " << heard.skippedMs
              << " ms, gap " << heard.gapMs << " ms\n";
}

// A cut made up to three times: a machine so busy that the sound server itself waits for a core
// may spoil one; a fault spoils every one.
template <class Cut>
void expectCleanCuts(Cut cut) {
    std::pair<HeardCut, double> heard;
    for (int attempt = 0; attempt < 3; ++attempt) {
        heard = cut();
        if (::testing::Test::HasFailure() || cleanCut(heard.first, heard.second)) break;
    }
    expectCleanCut(heard.first, heard.second);
}

// Waits, on this thread, for a clock to reach `us` (or a hang's bound to pass).
template <class Clock>
void waitForClock(Clock clock, qint64 us) {
    const auto bound = std::chrono::steady_clock::now() + hangBound;
    while (clock() < us && std::chrono::steady_clock::now() < bound) std::this_thread::sleep_for(std::chrono::microseconds(500));
}

constexpr qint64 playFromUs = 1'000'000;
constexpr qint64 outPointUs = 1'800'000;
constexpr qint64 inPointUs = 400'000;

struct VideoCase {
    const char* name;
    bool cued;
};

class SoundAtCutsOfVideo : public ::testing::TestWithParam<VideoCase> {};

// A seam served by the cue and an ordinary seek while playing.
TEST_P(SoundAtCutsOfVideo, TheOldSoundStopsAtTheCutAndTheNewStartsAtItsInPoint) {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("coded.mkv"));
    makeMedia(file, {"-f", "lavfi", "-i", QStringLiteral("testsrc=size=64x36:rate=25:duration=%1").arg(codeSeconds), "-f",
                     "lavfi", "-i", timeCode(), "-c:v", "mpeg4", "-g", "5", "-c:a", "pcm_s16le"});
    expectCleanCuts([&]() -> std::pair<HeardCut, double> {
        FfmpegVideoPlayer player(file, FfmpegVideoPlayer::Sound::played, std::make_shared<SoundOutput>());
        await(player.initialise());
        player.setVolume(1);
        player.seekToUs(playFromUs);
        if (GetParam().cued) player.cue(inPointUs);
        EXPECT_TRUE(runUntil([&] {
            player.currentFrame();
            return !player.seeking() && (!GetParam().cued || player.cued());
        }));
        PlayedSound monitor;
        EXPECT_TRUE(monitor.ready());
        player.play();
        waitForClock([&] { return player.positionUs().value_or(0); }, outPointUs);
        // The cut is where the clock is when it is made, however late this thread woke.
        const qint64 cutUs = player.positionUs().value_or(0);
        player.seekToUs(inPointUs);
        if (GetParam().cued) {
            EXPECT_FALSE(player.seeking()) << "served from the cue";
        }
        // A seek the file must serve runs while the clock goes on, on a busy machine for long: picture
        // and sound start where the clock is once both are decoded.
        EXPECT_TRUE(runUntil([&] {
            player.currentFrame();
            return !player.seeking() && !player.queuedSound().empty();
        }));
        const double pictureLateMs = double(player.positionUs().value_or(inPointUs) - inPointUs) / 1000;
        // The picture side keeps drawing meanwhile.
        const std::vector<qint16> heard = heardUntilPlayedPast(monitor, inPointUs, std::chrono::milliseconds(400));
        await(player.release());
        return {measureCut(heard, cutUs, inPointUs), std::max(0.0, pictureLateMs)};
    });
}

INSTANTIATE_TEST_SUITE_P(Cuts, SoundAtCutsOfVideo, ::testing::Values(VideoCase{"seam", true}, VideoCase{"seek", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Timeline audio sought while playing, as the timeline does when its playhead jumps.
TEST(SoundAtCutsOfTimelineAudio, TheOldSoundStopsAtTheSeekAndTheNewStartsAtItsPlace) {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("coded.wav"));
    makeMedia(file, {"-f", "lavfi", "-i", timeCode(), "-c:a", "pcm_s16le"});
    expectCleanCuts([&]() -> std::pair<HeardCut, double> {
        FfmpegAudioPlayer player(std::make_shared<SoundOutput>());
        await(player.load(file));
        player.setVolume(1);
        player.seekTo(playFromUs / 1000);
        PlayedSound monitor;
        EXPECT_TRUE(monitor.ready());
        player.play();
        waitForClock([&] { return player.positionMs() * 1000; }, outPointUs);
        const qint64 cutUs = player.positionMs() * 1000;
        player.seekTo(inPointUs / 1000);
        const std::vector<qint16> heard = heardUntilPlayedPast(monitor, inPointUs, std::chrono::milliseconds(400));
        await(player.dispose());
        return {measureCut(heard, cutUs, inPointUs), 0.0};
    });
}

}  // namespace
}  // namespace brivon::testing
