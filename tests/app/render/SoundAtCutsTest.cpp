// What reaches the sound server's sink at seams of one video and at seeks, video sound and
// timeline audio: at each cut the old place's sound stops and the new place's is heard from its
// in-point on, in order. The media's sound is a time code (each sample's value says its time), so
// every sample recorded from the sink's monitor tells which moment of the media it is. A run makes
// several cuts and judges each once.
#include "HeardCuts.h"
#include "MakeMedia.h"
#include "PlayedLevel.h"
#include "TestSupport.h"

#include "audio/FfmpegAudioPlayer.h"
#include "audio/SoundOutput.h"
#include "render/video/FfmpegVideoPlayer.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iostream>
#include <optional>
#include <thread>

namespace brivon::testing {
namespace {

// A run plays from `startUs` and cuts once the clock has passed each cut's `afterUs`, to its
// `inUs`: back and forth between the time code's two halves, so that the old place is never taken
// for the new one, however late a busy machine makes a cut. The video's key pictures come every
// 0.2 s: some in-points fall on one, some between two.
struct PlannedCut {
    qint64 afterUs;
    qint64 inUs;
    // The output's thread is held up just before the cut, longer than the sound it holds ahead
    // lasts, as a busy machine does: the stream runs dry and the cut follows the server's underrun.
    bool stalledBefore = false;
};
constexpr qint64 startUs = 300'000;
constexpr std::array plannedCuts{PlannedCut{900'000, 4'500'000}, PlannedCut{5'100'000, 1'200'000, true},
                                 PlannedCut{1'800'000, 5'500'000}, PlannedCut{6'100'000, 2'200'000, true},
                                 PlannedCut{2'800'000, 6'500'000}, PlannedCut{7'100'000, 3'000'000}};
constexpr std::chrono::milliseconds outputStall{250};

// A cut as it was made: the clock's place then (the out-point), the new place, and how far the
// clock had gone past the new place once its sound was decoded. A busy machine decodes late, and
// the sound starts where the clock is by then, as the picture does.
struct MadeCut {
    qint64 outUs = 0;
    qint64 inUs = 0;
    double lateMs = 0;
    // What the server told from this cut to the next: how long it took to drop what the output
    // held ahead, and how often it found the stream run dry.
    double answeredAfterMs = 0;
    std::uint64_t underruns = 0;
    // How far ahead of the clock the output had written the old place's sound when the cut came.
    double leadMs = 0;
    // Fills in which the player had decoded too little, so that the output wrote silence.
    std::uint64_t starvedFills = 0;
};

// Each bound is a fixed part and what the same run shows of a busy machine. The old sound stops
// once the server has dropped what the output held ahead, past the clock's place by as far as the
// output let its sound run ahead of the clock (it drifts within a slack before it is put back). The new
// place's sound misses no more of its start than the clock ran on while it decoded and the server
// took to answer the cut; silence within it comes only where the server found the stream run dry
// or its player had decoded too little (counted by the output: a decoder behind on a busy machine);
// media is skipped only to catch up with the clock, for as long as the new place was kept from
// sounding (silence, old sound still playing, a cut not answered yet).
void expectCleanCut(const HeardCut& heard, const MadeCut& cut) {
    ASSERT_TRUE(heard.newHeard) << "the new place was never heard";
    EXPECT_TRUE(heard.judgedWhole) << "the new place was not heard on for " << judgedSeconds * 1000 << " ms";
    EXPECT_TRUE(heard.inOrder) << "other sound, or the new place backwards, once the new place was heard";
    EXPECT_LE(heard.runOnMs, 25 + cut.leadMs + cut.answeredAfterMs) << "old sound past its out-point";
    EXPECT_LE(heard.lostMs, 25 + cut.lateMs + cut.answeredAfterMs) << "new sound missing from its in-point";
    EXPECT_LE(heard.skippedMs, 25 + heard.silentMs + heard.runOnMs + cut.answeredAfterMs)
        << "new sound skipped while it could sound";
    if (cut.underruns == 0 && cut.starvedFills == 0) {
        EXPECT_LE(heard.silentMs, 25) << "silence within the new sound, while the stream never ran dry and its player kept up";
    }
    std::cout << "cut " << cut.outUs / 1000 << " → " << cut.inUs / 1000 << " ms: run on " << heard.runOnMs << " ms, lost "
              << heard.lostMs << " ms (late " << cut.lateMs << " ms), skipped " << heard.skippedMs << " ms, silent "
              << heard.silentMs << " ms; the cut answered after " << cut.answeredAfterMs << " ms, underruns " << cut.underruns
              << ", starved fills " << cut.starvedFills << ", lead " << cut.leadMs << " ms\n";
}

// The player under test, as the run drives it.
struct Transport {
    std::function<void()> play;
    std::function<qint64()> clockUs;
    // Before the cut to `inUs` (a seam's cue); true once the player is ready for it.
    std::function<bool(qint64 inUs)> readyFor;
    std::function<void(qint64 inUs)> seek;
    // The sound of the place sought is decoded and queued.
    std::function<bool()> soundThere;
    std::shared_ptr<SoundOutput> output;
};

// Plays from startUs and makes every planned cut, each once the clock has passed its `afterUs`
// and the player is ready for it, recording the monitor throughout; then judges each cut once.
void expectCleanCuts(const Transport& player) {
    PlayedSound monitor;
    ASSERT_TRUE(monitor.ready());
    player.play();
    std::vector<MadeCut> cuts;
    // What the server told at each cut, and at the end.
    struct Told {
        std::chrono::microseconds answerTime;
        std::chrono::microseconds leadTime;
        std::uint64_t underruns;
        std::uint64_t starvedFills;
    };
    std::vector<Told> toldAtCuts;
    const auto told = [&] {
        toldAtCuts.push_back({player.output->cutsAnswerTime(), player.output->cutsLeadTime(), player.output->underruns(),
                              player.output->starvedFills()});
    };
    for (const PlannedCut& planned : plannedCuts) {
        ASSERT_TRUE(monitor.recordWhileWaiting([&] { return player.readyFor(planned.inUs) && player.clockUs() >= planned.afterUs; }));
        if (planned.stalledBefore) {
            const PulseConnection::Locked stalled(player.output->connection());
            std::this_thread::sleep_for(outputStall);
        }
        // The cut is where the clock is when it is made, however late this thread woke; the old
        // place's clock runs on until the seek has taken it.
        told();
        const auto madeAt = std::chrono::steady_clock::now();
        const qint64 clockUs = player.clockUs();
        player.seek(planned.inUs);
        const qint64 outUs =
            clockUs + std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - madeAt).count();
        ASSERT_TRUE(monitor.recordWhileWaiting(player.soundThere));
        cuts.push_back({outUs, planned.inUs, std::max(0.0, double(player.clockUs() - planned.inUs) / 1000)});
    }
    const double lastIn = double(plannedCuts.back().inUs) / 1e6;
    const std::vector<qint16> heard = monitor.recordedUntil([lastIn](qint16 sample) {
        const std::optional<double> t = timeOfSample(sample);
        return t && *t >= lastIn + newSpanSeconds - 0.1 && *t < lastIn + newSpanSeconds;
    });
    told();
    std::size_t from = 0;
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        cuts[i].answeredAfterMs = double((toldAtCuts[i + 1].answerTime - toldAtCuts[i].answerTime).count()) / 1000;
        cuts[i].leadMs = double((toldAtCuts[i + 1].leadTime - toldAtCuts[i].leadTime).count()) / 1000;
        cuts[i].underruns = toldAtCuts[i + 1].underruns - toldAtCuts[i].underruns;
        cuts[i].starvedFills = toldAtCuts[i + 1].starvedFills - toldAtCuts[i].starvedFills;
        SCOPED_TRACE(::testing::Message() << "cut " << i + 1 << ": " << cuts[i].outUs / 1000 << " → " << cuts[i].inUs / 1000 << " ms");
        const HeardCut measured = measureCut(heard, from, double(cuts[i].outUs) / 1e6, double(cuts[i].inUs) / 1e6);
        expectCleanCut(measured, cuts[i]);
        from = measured.end;
    }
}

struct VideoCase {
    const char* name;
    bool cued;
};

class SoundAtCutsOfVideo : public ::testing::TestWithParam<VideoCase> {};

// Seams served by the cue, and ordinary seeks while playing.
TEST_P(SoundAtCutsOfVideo, TheOldSoundStopsAtEachCutAndTheNewStartsAtItsInPoint) {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("coded.mkv"));
    makeMedia(file, {"-f", "lavfi", "-i", QStringLiteral("testsrc=size=64x36:rate=25:duration=%1").arg(codeSeconds), "-f",
                     "lavfi", "-i", timeCode(), "-c:v", "mpeg4", "-g", "5", "-c:a", "pcm_s16le"});
    const auto output = std::make_shared<SoundOutput>();
    FfmpegVideoPlayer player(file, FfmpegVideoPlayer::Sound::played, output);
    await(player.initialise());
    player.setVolume(1);
    player.seekToUs(startUs);
    ASSERT_TRUE(runUntil([&] {
        player.currentFrame();
        return !player.seeking();
    }));
    const bool cued = GetParam().cued;
    expectCleanCuts({
        .play = [&] { player.play(); },
        .clockUs = [&] { return player.positionUs().value_or(0); },
        .readyFor =
            [&](qint64 inUs) {
                // The picture side keeps drawing meanwhile.
                player.currentFrame();
                if (!cued) return true;
                player.cue(inUs);
                return player.cued();
            },
        .seek =
            [&](qint64 inUs) {
                player.seekToUs(inUs);
                if (cued) {
                    EXPECT_FALSE(player.seeking()) << "served from the cue";
                }
            },
        .soundThere =
            [&] {
                player.currentFrame();
                return !player.seeking() && !player.queuedSound().empty();
            },
        .output = output,
    });
    await(player.release());
}

INSTANTIATE_TEST_SUITE_P(Cuts, SoundAtCutsOfVideo, ::testing::Values(VideoCase{"seam", true}, VideoCase{"seek", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Timeline audio sought while playing, as the timeline does when its playhead jumps.
TEST(SoundAtCutsOfTimelineAudio, TheOldSoundStopsAtEachSeekAndTheNewStartsAtItsPlace) {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("coded.wav"));
    makeMedia(file, {"-f", "lavfi", "-i", timeCode(), "-c:a", "pcm_s16le"});
    const auto output = std::make_shared<SoundOutput>();
    FfmpegAudioPlayer player(output);
    await(player.load(file));
    player.setVolume(1);
    player.seekTo(startUs / 1000);
    expectCleanCuts({
        .play = [&] { player.play(); },
        .clockUs = [&] { return player.positionMs() * 1000; },
        .readyFor = [](qint64) { return true; },
        .seek = [&](qint64 inUs) { player.seekTo(inUs / 1000); },
        .soundThere = [&] { return !player.queuedSound().empty(); },
        .output = output,
    });
    await(player.dispose());
}

}  // namespace
}  // namespace brivon::testing
