// The sound of a clip that starts, as the editor's show plays it through its video pool: the
// timeline of one layer runs clips of two videos, with a gap and the loop's wrap, and each clip
// of another video than the one before is heard from its in-point at its start. The videos' sound
// is a time code (HeardCuts.h), each video's in a range of its own, recorded from the sink's monitor.
#include "../platform/HostSide.h"
#include "HeardCuts.h"
#include "MakeMedia.h"
#include "PlayedLevel.h"

#include "audio/SoundOutput.h"
#include "media/MediaStoreNotifier.h"
#include "model/Clip.h"
#include "model/QuadMapping.h"
#include "model/Scene.h"
#include "model/Shape.h"
#include "platform/HostMessenger.h"
#include "render/VideoPool.h"
#include "render/video/FfmpegVideoPlayer.h"
#include "show/PlaybackNotifier.h"
#include "show/SceneNotifier.h"
#include "show/SceneSync.h"
#include "show/SharedVideoPool.h"
#include "state/Container.h"
#include "uiengine/UiEngine.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <iostream>

namespace brivon::testing {
namespace {

using namespace std::chrono_literals;

// Two videos of 4 s; B's time code runs on from A's.
struct CodedVideo {
    QString key;
    double offset;
};
constexpr double codedSeconds = 4;
const CodedVideo videoA{QStringLiteral("library/a.mkv"), 0};
const CodedVideo videoB{QStringLiteral("library/b.mkv"), codedSeconds};

enum class Start { afterAnotherVideo, afterAGap, atTheWrap };

struct PlannedClip {
    const CodedVideo* video;
    Duration start;
    Duration length;
    Duration in;
    // How the clip is met when the run passes it.
    Start met;
};

// One layer, looping at 6.2 s: A, B, a gap of 1 s, A, then B to its media's end, and the wrap into
// A. The run plays from 2.9 s, just before the clip after the gap, and passes every start once,
// that clip's twice. The in-points fall on key pictures and between them.
const std::vector<PlannedClip> plannedClips{
    {&videoA, 0ms, 1400ms, 500ms, Start::atTheWrap},
    {&videoB, 1400ms, 1400ms, 1000ms, Start::afterAnotherVideo},
    {&videoA, 3800ms, 1200ms, 2000ms, Start::afterAGap},
    {&videoB, 5000ms, 1200ms, 2800ms, Start::afterAnotherVideo},
};
constexpr Duration loopLength = 6200ms;
constexpr Duration playFrom = 2900ms;
// The starts in the order the run meets them: indexes of plannedClips, with the show's time
// (counting the wrap) of each.
const std::vector<std::pair<std::size_t, Duration>> runStarts{
    {2, 3800ms}, {3, 5000ms}, {0, loopLength}, {1, loopLength + 1400ms}, {2, loopLength + 3800ms}};

// What the sound server told by a moment of the run.
struct Told {
    Duration showTime;
    std::chrono::microseconds answerTime;
    std::uint64_t underruns;
    std::uint64_t starvedFills;
};

class ClipStartSound : public ::testing::Test {
protected:
    void SetUp() override {
        for (const CodedVideo* video : {&videoA, &videoB})
            makeMedia(root.filePath(video->key),
                      {"-f", "lavfi", "-i", QStringLiteral("testsrc=size=64x36:rate=25:duration=%1").arg(codedSeconds), "-f",
                       "lavfi", "-i", timeCode(codedSeconds, video->offset), "-c:v", "mpeg4", "-g", "5", "-c:a", "pcm_s16le"});
    }

    ScenePtr scene() const {
        std::vector<ClipPtr> clips;
        for (const PlannedClip& planned : plannedClips)
            clips.push_back(Clip::make({.id = QStringLiteral("clip-%1").arg(planned.start.count()),
                                        .start = planned.start,
                                        .length = planned.length,
                                        .paint = VideoPaint::make(planned.video->key),
                                        .trimStart = planned.in,
                                        .mediaDuration = std::chrono::seconds(int(codedSeconds))}));
        const QuadMappingPtr layer = QuadMapping::make({.id = "v",
                                                        .shape = Shape::quad(QuadMapping::defaultCorners()),
                                                        .paint = ColorPaint::make(0xFF000000),
                                                        .clips = std::move(clips),
                                                        .outputId = QStringLiteral("out-1")});
        return Scene::defaultScene()->copyWith({.mappings = std::vector<QuadMappingPtr>{layer}, .transition = Duration(0)});
    }

    QTemporaryDir root;
    ui::UiEngine engine{QStringLiteral("main"), {}};
    // The outputs' end of the show: what it sends them is answered and left alone.
    HostMethodChannel display{engine.hostMessenger(), QStringLiteral("app.brivon/display")};
    std::shared_ptr<SoundOutput> output = std::make_shared<SoundOutput>();
    std::shared_ptr<VideoPool> pool = std::make_shared<VideoPool>([this](const VideoSource& source) {
        return std::make_shared<FfmpegVideoPlayer>(root.filePath(source.key), FfmpegVideoPlayer::Sound::played, output);
    });
    // The editor's own clock: the show runs in real time, as the sound does.
    state::Container show{{hostMessengerProvider.overrideWithValue(engine.appMessenger()),
                           mediaRootProvider.overrideWithValue(root.path()), videoPoolProvider.overrideWithValue(pool)}};
};

// Each start once: the new clip's sound begins at its in-point, with no more silence before it
// than the server took to answer the start (a clip after another video), and goes on in order.
// Silence is allowed only where the server found the stream run dry or the player had decoded too
// little (the old clip's media ended before the show met the start), or where the show met the
// start late and caught up.
TEST_F(ClipStartSound, EachClipOfAnotherVideoIsHeardFromItsInPointAtItsStart) {
    const state::Subscription sync = show.listen(sceneSyncProvider, [](bool) {});
    show.notifier(sceneProvider).load(scene());
    PlaybackNotifier& playback = show.notifier(playbackProvider);
    if (!show.read(playbackProvider).loop) playback.toggleLoop();
    ASSERT_TRUE(show.read(playbackProvider).loop);
    playback.seek(playFrom);
    // Paused just before the clip after the gap: its video opens and holds its in-point.
    ASSERT_TRUE(runUntil([&] {
        const VideoPlayerPtr player = pool->players().value(videoA.key);
        return player && player->value().initialised && !player->seeking();
    }));

    PlayedSound monitor;
    ASSERT_TRUE(monitor.ready());
    std::vector<Told> told;
    Duration lastTime = playFrom;
    Duration wrapped{0};
    const auto note = [&] {
        const Duration time = show.read(playbackProvider).time;
        if (time < lastTime) wrapped += loopLength;
        lastTime = time;
        told.push_back({wrapped + time, output->cutsAnswerTime(), output->underruns(), output->starvedFills()});
    };
    playback.play();
    const Duration lastStart = runStarts.back().second;
    ASSERT_TRUE(monitor.recordWhileWaiting([&] {
        note();
        return told.back().showTime >= lastStart + 600ms;
    }));
    const std::vector<qint16> heard = monitor.recordedUntil([](qint16) { return true; });
    playback.stop();

    // What the server told from just before a start until its judged sound was over.
    const auto toldAround = [&](Duration start) {
        Told before = told.front();
        Told after = told.back();
        for (const Told& moment : told) {
            if (moment.showTime < start - 100ms) before = moment;
            if (moment.showTime >= start + 500ms) {
                after = moment;
                break;
            }
        }
        return Told{start, after.answerTime - before.answerTime, after.underruns - before.underruns,
                    after.starvedFills - before.starvedFills};
    };

    std::size_t from = 0;
    double out = -1;
    for (const auto& [index, showTime] : runStarts) {
        const PlannedClip& clip = plannedClips[index];
        const double in = clip.video->offset + std::chrono::duration<double>(clip.in).count();
        SCOPED_TRACE(::testing::Message() << "the clip at " << clip.start.count() / 1000 << " ms of the timeline, met at "
                                          << showTime.count() / 1000 << " ms of the show");
        const HeardCut start = measureCut(heard, from, out, in);
        const Told server = toldAround(showTime);
        const double answeredMs = double(server.answerTime.count()) / 1000;
        ASSERT_TRUE(start.newHeard) << "the clip's sound was never heard";
        EXPECT_TRUE(start.judgedWhole) << "the clip's sound was not heard on for " << judgedSeconds * 1000 << " ms";
        EXPECT_TRUE(start.inOrder) << "other sound, or the clip's backwards, once the clip was heard";
        EXPECT_LE(start.lostMs, 25) << "the clip's sound missing from its in-point";
        // A start the show met late (the old sound ran on) is caught up with the timeline by a
        // seek, skipping for as long as the clip was kept from sounding and silent while it decodes.
        EXPECT_LE(start.skippedMs, 25 + start.silentMs + start.runOnMs + answeredMs)
            << "the clip's sound skipped while it could sound";
        if (server.underruns == 0 && server.starvedFills == 0) {
            if (clip.met != Start::afterAGap) {
                EXPECT_LE(start.silentBeforeMs, 25 + answeredMs) << "silence between the last clip's sound and this one's";
            }
            EXPECT_LE(start.silentMs, 25 + start.runOnMs)
                << "silence within the clip's sound, while the stream never ran dry and its player kept up";
        }
        std::cout << "start at " << showTime.count() / 1000 << " ms: lost " << start.lostMs << " ms, silent before "
                  << start.silentBeforeMs << " ms, old sound on " << start.runOnMs << " ms, skipped " << start.skippedMs
                  << " ms, silent " << start.silentMs << " ms; answered after " << answeredMs << " ms, underruns "
                  << server.underruns << ", starved fills " << server.starvedFills << "\n";
        from = start.end;
        out = clip.video->offset + std::chrono::duration<double>(clip.in + clip.length).count();
    }
    await(pool->disposeAll());
}

}  // namespace
}  // namespace brivon::testing
