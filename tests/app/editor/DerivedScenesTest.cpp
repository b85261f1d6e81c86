/*
 * Tests the values computed from the edited scene: the preview scene, the scene restricted to the
 * selected output, and the output state with its video positions, speeds, volumes and audio clock.
 * A test loads a scene, sets the playhead, master level, mode or export flag through their
 * notifiers, then reads the providers again, which yields a value for the new inputs. Tests that
 * follow audio tracks use a second container with a signals store whose loads they complete by
 * hand, so they can look at the state before, between and after the loads.
 */
#include "EditorTestSupport.h"

#include "audio/AudioInputController.h"
#include "audio/ModulationEnvelopesNotifier.h"
#include "audio/TrackSignalsStore.h"
#include "show/DerivedScenes.h"
#include "show/ExportingNotifier.h"
#include "show/MasterNotifier.h"
#include "show/OutputModeNotifier.h"
#include "model/AudioClip.h"
#include "model/AudioTrack.h"

using namespace brivon;
using namespace brivon::testing;
using namespace std::chrono_literals;

namespace {

// A store whose loads the test finishes by hand.
class ManualSignalsStore : public TrackSignalsStore {
public:
    using TrackSignalsStore::complete;
    // Notes the request and returns what is there already. It starts no load, so a path stays
    // pending until the test calls complete() for it.
    TrackSignalsPtr lookup(const QString& path) override {
        asked.insert(path);
        return peek(path);
    }
    QSet<QString> asked;
};

// Ten seconds at full level on every band.
TrackSignalsPtr loudSignals() {
    return std::make_shared<const TrackSignals>(10.0, 0.0, QByteArray(100 * 5, char(255)));
}

// Replaces build() with a fixed state, so the input counts as on without a device being opened.
class LiveInputOn : public AudioInputController {
protected:
    AudioInputState build(state::Ref&) override { return {.status = AudioInputStatus::on}; }
};

class LiveEnvelopes : public ModulationEnvelopesNotifier {
protected:
    ModulationFrame build(state::Ref&) override {
        // The key has to equal the id of the modulation that is to follow it. Level 1.0 drives
        // that modulation to its maximum.
        return {.envelopes = std::make_shared<const ModulationEnvelopes>(QHash<QString, double>{{"mod-live", 1.0}}), .step = 1};
    }
};

// `changes` are applied last and override the basic clip. The id is made from the path, so two
// clips of one video share an id.
ClipPtr videoClip(const QString& path, Duration start, Duration length, Clip::Changes changes = {}) {
    return Clip::make({.id = "clip-" + path, .start = start, .length = length, .paint = VideoPaint::make(path)})->copyWith(changes);
}

QuadMappingPtr withClips(QuadMappingPtr layer, std::vector<ClipPtr> clips) {
    return layer->copyWith({.clips = std::move(clips)});
}

AudioTrackPtr fileTrack(const QString& id, std::vector<QString> paths) {
    std::vector<AudioClipPtr> clips;
    int n = 0;
    // All clips start at 0 and last 20 s, so those of one track overlap. Numbering begins again
    // with each track: ac-1, ac-2.
    for (const QString& path : paths)
        clips.push_back(AudioClip::make({.id = QString("ac-%1").arg(++n), .start = 0s, .length = 20s, .path = path}));
    return AudioTrack::make({.id = id, .name = id, .clips = std::move(clips)});
}

Modulation following(const QString& id, const AnimProp& prop, std::optional<QString> track) {
    // The range from 0 to 0.3 makes results easy to foresee: silence gives 0 and full level gives
    // 0.3. Without a track the modulation follows the live input.
    return {.id = id, .prop = prop, .min = 0, .max = 0.3, .track = std::move(track)};
}

class DerivedScenes : public EditorFixture {
protected:
    OutputStatePtr output() { return container.read(outputStateProvider); }
    ScenePtr preview() { return container.read(editorResolvedProvider); }
    void load(Scene::Changes changes) { controller().load(Scene::defaultScene()->copyWith(changes)); }
};

class DerivedScenesWithSignals : public EditorFixture {
protected:
    // Members are initialised in the order they are declared, not the order they appear here.
    // `store` stands before `own`, so it exists when the override takes it; swapping the two
    // declarations would pass an empty pointer.
    DerivedScenesWithSignals() : own({editorClockProvider.overrideWithValue(clock), trackSignalsStoreProvider.overrideWithValue(store)}) {}
    std::shared_ptr<ManualSignalsStore> store = std::make_shared<ManualSignalsStore>();
    // Tests of this fixture read and write through `own`. The inherited `container` lacks the
    // store override and holds a separate scene.
    state::Container own;
};

}  // namespace

TEST_F(DerivedScenes, TheEditedOutputsScenesFallBackToTheFirstOutput) {
    load({.outputs = std::vector<OutputDefPtr>{Scene::defaultScene()->outputs[0], OutputDef::make({.id = "out-2", .name = "B", .resolution = QSizeF(800, 600)})},
          .mappings = std::vector<QuadMappingPtr>{colourLayer("cor-1", "out-1"), colourLayer("cor-2", "out-2"), colourLayer("cor-3", "out-2")}});
    struct Case {
        QString edited, shown;
        std::vector<QString> layers;
    };
    // out-2 exists and is shown as chosen with its two layers; out-9 does not exist, so the first
    // output and its single layer appear instead.
    for (const Case& c : {Case{"out-2", "out-2", {"cor-2", "cor-3"}}, Case{"out-9", "out-1", {"cor-1"}}}) {
        container.notifier(selectedOutputProvider).select(c.edited);
        for (const ScenePtr& restricted : {container.read(editorSceneProvider), preview()}) {
            ASSERT_EQ(restricted->outputs.size(), 1u);
            EXPECT_EQ(restricted->outputs[0]->id, c.shown);
            std::vector<QString> ids;
            for (const QuadMappingPtr& l : restricted->mappings) ids.push_back(l->id);
            EXPECT_EQ(ids, c.layers);
        }
    }
}

// Paused (as here) or exporting, positions are exact; while playing see ShowSyncTest.
TEST_F(DerivedScenes, VideoPositionsAtAPausedPlayhead) {
    struct Case {
        const char* what;
        std::vector<ClipPtr> clips;
        bool exporting;
        std::optional<qint64> position;
        double speed;
    };
    // The playhead is at 1234.5 ms. Paused, the fraction is cut off and gives 1234; exporting
    // rounds up to 1235. For the later clip, 234.5 ms have passed since its start, at double speed
    // that is 469, and with 3000 of trim the position is 3469.
    const Case cases[] = {
        {"exact while paused", {videoClip("v.mp4", 0s, 10s)}, false, 1234, 1.0},
        {"rounded up to the millisecond while exporting", {videoClip("v.mp4", 0s, 10s)}, true, 1235, 1.0},
        {"the later of two clips that cover the time",
         {videoClip("v.mp4", 0s, 10s), videoClip("v.mp4", 1s, 5s, {.trimStart = 3s, .speed = 2.0})}, true, 3469, 2.0},
        {"a colour clip plays no video",
         {Clip::make({.id = "c", .length = 10s, .paint = ColorPaint::make(0xFFFF0000)})}, true, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load({.mappings = std::vector<QuadMappingPtr>{withClips(colourLayer("cor-1"), c.clips)}});
        container.notifier(exportingProvider).set(c.exporting);
        // Half a millisecond is included on purpose: on a whole one the paused and the exporting
        // results would be equal.
        playback().seek(1234500us);
        const OutputStatePtr state = output();
        // Without a video the maps have no entry at all, which is different from an entry with
        // position or speed 0.
        if (!c.position) {
            EXPECT_TRUE(state->videoPositions.empty());
            EXPECT_TRUE(state->videoSpeeds.empty());
            continue;
        }
        // find() gives a null pointer for an unknown path, so this must stop the test before the
        // result is dereferenced.
        ASSERT_NE(state->videoPositions.find("v.mp4"), nullptr);
        EXPECT_EQ(*state->videoPositions.find("v.mp4"), *c.position);
        EXPECT_EQ(*state->videoSpeeds.find("v.mp4"), c.speed);
    }
}

// A video stops on its last picture at its end only when every use of it is a clip that does not
// loop; otherwise its player starts over, as a looping clip and a layer's own video want.
TEST_F(DerivedScenes, AVideoPlaysOnceWhenNoUseOfItLoops) {
    // Clips starting at 0 cover the playhead at 1234.5 ms, while those starting at 2 s are still
    // about 0.77 s away. The last two cases use the latter to reach a video that is being
    // prepared.
    const auto once = [](Duration start) { return videoClip("v.mp4", start, 10s); };
    const auto looping = [](Duration start) { return videoClip("v.mp4", start, 10s, {.loop = true}); };
    struct Case {
        const char* what;
        std::vector<QuadMappingPtr> layers;
        QStringList expected;
    };
    const Case cases[] = {
        {"a clip that does not loop", {withClips(colourLayer("cor-1"), {once(0s)})}, {"v.mp4"}},
        {"a looping clip", {withClips(colourLayer("cor-1"), {looping(0s)})}, {}},
        {"two layers' clips that do not loop",
         {withClips(colourLayer("cor-1"), {once(0s)}), withClips(colourLayer("cor-2"), {once(0s)})}, {"v.mp4"}},
        {"one of two layers loops it",
         {withClips(colourLayer("cor-1"), {once(0s)}), withClips(colourLayer("cor-2"), {looping(0s)})}, {}},
        {"another layer plays it as its own paint",
         {withClips(colourLayer("cor-1"), {once(0s)}), colourLayer("cor-2")->copyWith({.paint = VideoPaint::make("v.mp4")})},
         {}},
        {"a clip about to start, made ready", {withClips(colourLayer("cor-1"), {once(2s)})}, {"v.mp4"}},
        {"a looping clip about to start", {withClips(colourLayer("cor-1"), {looping(2s)})}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load({.mappings = c.layers});
        playback().seek(1234500us);
        // Holds for the upcoming clips too: a video about to start already has a position, so its
        // end behaviour must be settled before it plays.
        ASSERT_NE(output()->videoPositions.find("v.mp4"), nullptr);
        EXPECT_EQ(output()->videosPlayedOnce, c.expected);
    }
}

TEST_F(DerivedScenes, TheMasterLevelScalesOpacitiesAndVolumes) {
    // The three layers show a changed opacity, a changed clip volume and a hidden layer, so the
    // master level can be followed through each of them.
    load({.mappings = std::vector<QuadMappingPtr>{colourLayer("cor-1")->copyWith({.opacity = 0.8}),
                       withClips(colourLayer("cor-2"), {videoClip("a.mp4", 0s, 10s, {.volume = 0.6})}),
                       withClips(colourLayer("cor-3")->copyWith({.visible = false}), {videoClip("b.mp4", 0s, 10s)})}});
    const ScenePtr full = output()->scene;
    EXPECT_DOUBLE_EQ(full->mappingById("cor-1")->opacity, 0.8);
    EXPECT_DOUBLE_EQ(*output()->videoVolumes.find("a.mp4"), 0.6);
    EXPECT_DOUBLE_EQ(*output()->videoVolumes.find("b.mp4"), 0.0) << "a hidden layer's video is silent";

    container.notifier(masterProvider).set(0.5);
    // Both the scene for the outputs and the preview have to carry the scaled opacity: 0.8 × 0.5 =
    // 0.4 for cor-1, and the default 1 becomes 0.5 for cor-2.
    for (const ScenePtr& scene : {output()->scene, preview()}) {
        EXPECT_DOUBLE_EQ(scene->mappingById("cor-1")->opacity, 0.4);
        EXPECT_DOUBLE_EQ(scene->mappingById("cor-2")->opacity, 0.5);
    }
    // The clip's own 0.6 is multiplied by the master's 0.5. Silence from hiding stays 0 whatever
    // the level.
    EXPECT_DOUBLE_EQ(*output()->videoVolumes.find("a.mp4"), 0.3);
    EXPECT_DOUBLE_EQ(*output()->videoVolumes.find("b.mp4"), 0.0);
}

TEST_F(DerivedScenes, AVideoSharedByLayersSoundsAtItsLoudestVisibleUse) {
    struct Case {
        const char* what;
        bool firstVisible, secondVisible;
        double expected;
    };
    // With both layers visible the result is the greater value, 0.7, and not the sum of 0.3 and
    // 0.7. Hidden layers count as 0, so hiding the louder one leaves 0.3.
    const Case cases[] = {
        {"both visible", true, true, 0.7},
        {"a hidden layer above does not mute a visible one", true, false, 0.3},
        {"a hidden layer below", false, true, 0.7},
        {"both hidden", false, false, 0.0},
    };
    for (const Case& c : cases) {
        load({.mappings = std::vector<QuadMappingPtr>{withClips(colourLayer("cor-1")->copyWith({.visible = c.firstVisible}), {videoClip("v.mp4", 0s, 10s, {.volume = 0.3})}),
                           withClips(colourLayer("cor-2")->copyWith({.visible = c.secondVisible}),
                                     {videoClip("v.mp4", 0s, 10s, {.volume = 0.7})})}});
        EXPECT_DOUBLE_EQ(*output()->videoVolumes.find("v.mp4"), c.expected) << c.what;
    }
}

TEST_F(DerivedScenes, ModeAndTransportReachTheOutputState) {
    container.notifier(outputModeProvider).toggle(OutputMode::blackout);
    playback().play();
    EXPECT_EQ(output()->mode, OutputMode::blackout);
    EXPECT_TRUE(output()->playing);
    const OutputStatePtr before = output();
    clock->advance(16ms);
    EXPECT_NE(output(), before) << "every tick is a new state";
    // The scene has no audio track to follow, so both clock fields stay unset and the count of
    // ready files is 0, even while playing.
    EXPECT_FALSE(output()->audioTimeMs);
    EXPECT_FALSE(output()->audioClockOriginMs);
    EXPECT_EQ(output()->audioReady, 0);
}

TEST_F(DerivedScenesWithSignals, TheAudioClockFollowsFileTracks) {
    SceneNotifier& scenes = own.notifier(sceneProvider);
    // The two modulations follow different tracks that share a.wav, which makes three clips but
    // two distinct files.
    const QuadMappingPtr layer =
        colourLayer("cor-1")->copyWith({.modulations = std::vector<Modulation>{following("m1", AnimProp::contentX(), "t-1"),
                                                                               following("m2", AnimProp::contentY(), "t-2")}});
    scenes.load(Scene::defaultScene()->copyWith(
        {.mappings = std::vector<QuadMappingPtr>{layer}, .audioTracks = std::vector<AudioTrackPtr>{fileTrack("t-1", {"a.wav", "b.wav"}), fileTrack("t-2", {"a.wav"})}}));
    auto& playback = own.notifier(playbackProvider);
    playback.seek(12345600us);

    OutputStatePtr state = own.read(outputStateProvider);
    // The playhead at 12345.6 ms is reported as whole milliseconds with the fraction cut off.
    EXPECT_EQ(state->audioTimeMs, 12345);
    EXPECT_FALSE(state->audioClockOriginMs);
    EXPECT_EQ(state->audioReady, 0);
    // Reading the output state is what asks the store for the files; the test has requested none
    // itself.
    EXPECT_EQ(store->asked, (QSet<QString>{"a.wav", "b.wav"}));

    // Distinct paths count once; finishing a load recomputes the state.
    store->complete("a.wav", loudSignals());
    EXPECT_EQ(own.read(outputStateProvider)->audioReady, 1);
    store->complete("b.wav", loudSignals());
    EXPECT_EQ(own.read(outputStateProvider)->audioReady, 2);

    // Playing: the wall-clock time of playhead 0, to the nearest 20 ms (a half goes up).
    clock->setWallAtZero(1'700'000'012'355 - clock->now().count() / 1000);
    playback.play();
    state = own.read(outputStateProvider);
    // The wall time at play is 1700000012355 and the playhead counts as 12345 ms, so playhead 0
    // lies at 1700000000010. That is halfway between two multiples of 20 and goes up to
    // 1700000000020.
    EXPECT_EQ(state->audioClockOriginMs, 1'700'000'000'020);
    // The two fields exclude each other here: paused, the state carries a fixed time; playing, it
    // carries an origin from which the time can be worked out.
    EXPECT_FALSE(state->audioTimeMs);
}

TEST_F(DerivedScenesWithSignals, ThePreviewWaitsForEveryClipOfAFollowedTrack) {
    SceneNotifier& scenes = own.notifier(sceneProvider);
    scenes.load(Scene::defaultScene()->copyWith(
        {.mappings = std::vector<QuadMappingPtr>{colourLayer("cor-1")->copyWith({.modulations = std::vector<Modulation>{following("m1", AnimProp::contentX(), "t-1")}})},
         .audioTracks = std::vector<AudioTrackPtr>{fileTrack("t-1", {"a.wav", "b.wav"})}}));
    own.notifier(playbackProvider).seek(5s);
    // Reads the provider afresh on each call. A value kept from before complete() would not show
    // the newly loaded signals.
    const auto contentX = [&] { return own.read(editorResolvedProvider)->mappingById("cor-1")->content.offset.x(); };

    EXPECT_EQ(contentX(), 0.0);
    store->complete("a.wav", loudSignals());
    EXPECT_EQ(contentX(), 0.0) << "b.wav is still missing";
    store->complete("b.wav", loudSignals());
    // With both files present the level is full, so the offset reaches the modulation's maximum of
    // 0.3; the tolerance allows for the signal not being exactly 1.
    EXPECT_NEAR(contentX(), 0.3, 1e-3);
    EXPECT_EQ(own.read(outputStateProvider)->scene->mappingById("cor-1")->content.offset.x(), 0.0)
        << "outputs receive the scene without modulations";
}

TEST(DerivedScenesLive, LiveEnvelopesApplyOnlyWhileTheInputIsOn) {
    const QuadMappingPtr layer =
        colourLayer("cor-1")->copyWith({.modulations = std::vector<Modulation>{following("mod-live", AnimProp::contentY(), std::nullopt)}});
    // The envelope is at full level in both passes, and just the state of the input differs. An
    // offset in the first pass would mean that envelopes are applied with the input off.
    for (bool on : {false, true}) {
        std::vector<state::Override> overrides{modulationEnvelopesProvider.overrideWith([] { return std::make_unique<LiveEnvelopes>(); })};
        if (on) overrides.push_back(audioInputProvider.overrideWith([] { return std::make_unique<LiveInputOn>(); }));
        // A new container for each pass, as the overrides are handed over at construction, and no
        // state of the first pass reaches the second.
        state::Container container(std::move(overrides));
        container.notifier(sceneProvider).load(Scene::defaultScene()->copyWith({.mappings = std::vector<QuadMappingPtr>{layer}}));
        EXPECT_DOUBLE_EQ(container.read(editorResolvedProvider)->mappingById("cor-1")->content.offset.y(), on ? 0.3 : 0.0);
    }
}
