// What the outputs are told while a show runs: video positions true when they change, videos
// opened ahead of their clips, and the empty scene once the editor is left.
#include "DisplayChannelFixture.h"

#include "show/DerivedScenes.h"
#include "show/ExportingNotifier.h"
#include "show/SceneSync.h"
#include "home/EditorSession.h"
#include "project/CurrentProjectNotifier.h"
#include "project/ProjectStore.h"

using namespace brivon;
using namespace brivon::testing;
using namespace std::chrono_literals;

namespace {

constexpr Duration tick = 16ms;

ClipPtr videoClip(const QString& path, Duration start, Duration length, Clip::Changes changes = {}) {
    return Clip::make({.id = "clip-" + path, .start = start, .length = length, .paint = VideoPaint::make(path)})->copyWith(changes);
}

QuadMappingPtr withClips(const QString& id, std::vector<ClipPtr> clips) {
    return colourLayer(id)->copyWith({.clips = std::move(clips)});
}

class ShowSync : public EditorFixture {
protected:
    OutputStatePtr output() { return container.read(outputStateProvider); }
    std::optional<qint64> positionOf(const QString& key) {
        const qint64* position = output()->videoPositions.find(key);
        return position ? std::optional(*position) : std::nullopt;
    }
    std::optional<double> speedOf(const QString& key) {
        const double* speed = output()->videoSpeeds.find(key);
        return speed ? std::optional(*speed) : std::nullopt;
    }
    std::optional<double> volumeOf(const QString& key) {
        const double* volume = output()->videoVolumes.find(key);
        return volume ? std::optional(*volume) : std::nullopt;
    }
    qint64 playheadMs() { return container.read(playbackProvider).time.count() / 1000; }
    // A playing position is the value itself or 1 ms more: its last bit tells the transport's run.
    static ::testing::AssertionResult withRunBit(std::optional<qint64> position, qint64 exact) {
        if (position && (*position == exact || *position == exact + 1)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << (position ? QString::number(*position).toStdString() : "none")
                                             << " is not " << exact << " with the run's bit";
    }
};

}  // namespace

// While playing, a video's position in the state changes only at steps of the playhead, and at
// each change it is where the clip's video is within one tick; it never runs ahead of it.
TEST_F(ShowSync, APlayingVideosPositionIsTrueWheneverItChanges) {
    struct Case {
        const char* what;
        ClipPtr clip;
        Duration from;
        double speed;
        // The media position of the clip at a playhead time, in ms.
        std::function<qint64(qint64)> truth;
    };
    const Case cases[] = {
        {"from the middle of a step", videoClip("v.mp4", 0s, 20s), 12480ms, 1.0, [](qint64 t) { return t; }},
        {"a trimmed clip at twice the speed, entered while playing",
         videoClip("v.mp4", 1s, 10s, {.trimStart = 1234ms, .speed = 2.0}), 300ms, 2.0,
         [](qint64 t) { return 1234 + (t - 1000) * 2; }},
        {"a looping clip across its wraps", videoClip("v.mp4", 0s, 20s, {.trimStart = 100ms, .loop = true, .mediaDuration = 1300ms}),
         2730ms, 1.0, [](qint64 t) { return 100 + t % 1200; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        loadLayers({withClips("cor-1", {c.clip})});
        playback().seek(c.from);
        if (c.clip->contains(c.from)) {
            EXPECT_EQ(positionOf("v.mp4"), c.truth(playheadMs())) << "paused: exact";
        }
        playback().play();
        if (c.clip->contains(c.from)) {
            EXPECT_TRUE(withRunBit(positionOf("v.mp4"), c.truth(playheadMs()))) << "the first state after play";
        }
        std::optional<qint64> last = positionOf("v.mp4");
        int changes = 0;
        for (int i = 0; i < 250; ++i) {
            clock->advance(tick);
            const std::optional<qint64> now = positionOf("v.mp4");
            const qint64 truth = c.truth(playheadMs());
            if (!now || !c.clip->contains(container.read(playbackProvider).time)) continue;
            EXPECT_LE(*now, truth + 1) << "never ahead but for the run's bit, at " << playheadMs() << " ms";
            if (now != last) {
                ++changes;
                // Within one tick of the playhead, at the clip's speed.
                EXPECT_LE(truth - *now, 16 * c.speed) << "a new value at " << playheadMs() << " ms";
            }
            last = now;
        }
        EXPECT_GE(changes, 4);
        EXPECT_LE(changes, 20) << "the state changes at steps, not at every tick";
        playback().pause();
        EXPECT_EQ(positionOf("v.mp4"), c.truth(playheadMs())) << "paused again: exact";
        playback().stop();
    }
}

TEST_F(ShowSync, ASeekWhilePlayingCarriesTheExactPosition) {
    loadLayers({withClips("cor-1", {videoClip("v.mp4", 0s, 20s)})});
    playback().play();
    clock->advance(1s);
    playback().seek(7321ms);
    const std::optional<qint64> sought = positionOf("v.mp4");
    EXPECT_TRUE(withRunBit(sought, 7321));
    clock->advance(tick * 5);
    EXPECT_EQ(positionOf("v.mp4"), sought) << "held until the playhead reaches the next step";
    clock->advance(200ms);
    EXPECT_TRUE(withRunBit(positionOf("v.mp4"), 7500));
}

// A clip that starts within a second has its video in the state already, held still at the clip's
// first picture at the volume it will sound at (its sound decoded ahead, silent while it is held);
// the whole state while exporting stays as it was.
TEST_F(ShowSync, VideosOfClipsAboutToStartAreOpenedAheadHeldStillAtTheirVolume) {
    loadLayers({withClips("cor-1", {videoClip("a.mp4", 0s, 10s)}),
                withClips("cor-2", {videoClip("b.mp4", 5s, 2s, {.trimStart = 700ms, .volume = 0.8}),
                                    videoClip("c.mp4", 0s, 1500ms)})});
    struct Case {
        const char* what;
        Duration at;
        bool playing;
        bool exporting;
        std::optional<qint64> b;
        std::optional<double> bSpeed;
        std::optional<double> bVolume;
        std::optional<qint64> c;
    };
    const Case cases[] = {
        {"too early", 3800ms, false, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"within a second, paused", 4200ms, false, false, 700, 0.0, 0.8, std::nullopt},
        {"within a second, while exporting", 4200ms, false, true, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"its clip has begun", 5100ms, false, false, 800, 1.0, 0.8, std::nullopt},
        {"near the end of a looping timeline", 9300ms, true, false, std::nullopt, std::nullopt, std::nullopt, 0},
        {"near the end, paused: no wrap ahead", 9300ms, false, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        container.notifier(exportingProvider).set(c.exporting);
        playback().seek(c.at);
        if (c.playing) playback().play();
        EXPECT_EQ(positionOf("b.mp4"), c.b);
        EXPECT_EQ(speedOf("b.mp4"), c.bSpeed);
        EXPECT_EQ(volumeOf("b.mp4"), c.bVolume);
        EXPECT_EQ(positionOf("c.mp4"), c.c);
        if (c.c) {
            EXPECT_EQ(speedOf("c.mp4"), 0.0);
        }
        playback().pause();
    }
    EXPECT_EQ(positionOf("a.mp4"), 9300) << "a clip on show keeps its own values";
}

namespace {

class LeavingTheEditor : public DisplayChannelFixture {
protected:
    // The last state sent to `outputId` once what is under way has been delivered.
    Json lastStateOf(const QString& outputId) {
        drainEvents();
        return DisplayChannelFixture::lastStateOf(outputId);
    }
};

}  // namespace

TEST_F(LeavingTheEditor, TheOutputsGetTheEmptySceneOnceTheProjectIsClosed) {
    await(container.notifier(mediaStoreProvider).init());
    const ProjectPtr project = await(container.read(projectStoreProvider)->create("Show"));
    await(container.notifier(currentProjectProvider).open(project->id));
    {
        // The editor, while shown.
        const state::Subscription editor = container.listen(sceneSyncProvider, [](bool) {});
        container.notifier(sceneProvider).load(Scene::defaultScene()->copyWith({.mappings = std::vector<QuadMappingPtr>{colourLayer("cor-1")}}));
        ASSERT_EQ(lastStateOf("out-1")["scene"]["mappings"].size(), 1u);
    }
    QObject context;
    await(closeEditedProject(nullptr, container, &context, project->id));
    EXPECT_EQ(container.read(currentProjectProvider), nullptr);
    const Json last = lastStateOf("out-1");
    ASSERT_TRUE(last.contains("scene"));
    EXPECT_TRUE(last["scene"]["mappings"].empty()) << "the projector goes black";
}
