/*
 * Runs the commands of TimelineEditor on small scenes and checks where layer clips, audio clips,
 * tracks and markers end up, together with the selected clip, the events sent and the undo
 * history. Many tests load a timeline, keep the scene as it stands, run a command, and let
 * expectOneStep undo and redo it. That helper ends on the redone scene, so a test can go straight
 * on to its next command. Refused commands are held against a snapshot. Time comes from a clock
 * that the tests move themselves, and both new ids and the merging of drags depend on it.
 */
#include "EditorTestSupport.h"

#include "show/SelectedClipNotifier.h"
#include "show/TimelineEditor.h"

#include <functional>

using namespace brivon;
using namespace brivon::testing;
using namespace std::chrono_literals;

namespace {

// Describes a clip until the test runs, so a table row gives start, length and just the fields
// that differ, as in {2s, 3s, {.trimStart = 1s, .speed = 2}}.
struct ClipRecipe {
    Duration start{0};
    Duration length{0};
    Clip::Changes changes;
};

ClipPtr clipOf(const QString& id, const ClipRecipe& recipe) {
    return Clip::make({.id = id, .start = recipe.start, .length = recipe.length, .paint = ColorPaint::make(0xFFFF0000)})
        ->copyWith(recipe.changes);
}

AudioClipPtr audioClip(const QString& id, Duration start, Duration length, Duration trimStart = 0ms) {
    return AudioClip::make({.id = id, .start = start, .length = length, .path = "library/a.wav", .trimStart = trimStart});
}

using Op = std::function<void(TimelineEditor&)>;

// A command on a clip made from `clip`, and where the clip is afterwards.
template <class Fixture>
struct SpanCase {
    const char* what;
    Fixture clip;
    Op op;
    Duration start;
    Duration length;
    Duration trimStart;
};

// Where a clip of either kind lies on the timeline and in its media.
template <class P>
void expectSpan(const P& clip, Duration start, Duration length, Duration trimStart) {
    // On null this leaves the helper but not the calling test; the lines below read through the
    // pointer.
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->start, start);
    EXPECT_EQ(clip->length, length);
    EXPECT_EQ(clip->trimStart, trimStart);
}

std::vector<QString> idsOf(const std::vector<ClipPtr>& clips) {
    std::vector<QString> ids;
    for (const ClipPtr& clip : clips) ids.push_back(clip->id);
    return ids;
}

std::vector<Duration> startsOf(const std::vector<AudioClipPtr>& clips) {
    std::vector<Duration> starts;
    for (const AudioClipPtr& clip : clips) starts.push_back(clip->start);
    return starts;
}

class TimelineCommands : public EditorFixture {
protected:
    TimelineEditor& timeline() { return *container.read(timelineEditorProvider); }
    std::optional<QString> selectedClip() { return container.read(selectedClipProvider); }
    void selectClip(const QString& id) { container.notifier(selectedClipProvider).set(id); }

    // Loads one layer "cor-1" with the clips, and the audio tracks.
    void loadTimeline(std::vector<ClipPtr> clips, bool locked = false, std::vector<AudioTrackPtr> tracks = {}) {
        controller().load(Scene::defaultScene()->copyWith(
            {.mappings = std::vector<QuadMappingPtr>{colourLayer("cor-1")->copyWith({.clips = std::move(clips), .locked = locked})},
             .audioTracks = std::move(tracks)}));
    }
    std::vector<ClipPtr> clips() { return layer("cor-1")->clips; }
    ClipPtr clip(const QString& id) {
        for (const ClipPtr& c : clips())
            if (c->id == id) return c;
        return nullptr;
    }
    AudioTrackPtr audioTrack(const QString& id = "audio-1") { return scene()->audioTrackById(id); }

    // One undo goes back to `before`, one redo forward to the scene as it is now.
    void expectOneStep(const ScenePtr& before, const std::string& what) {
        const ScenePtr after = scene();
        // A command that changed nothing has to fail here, since the undo below would then take
        // back an earlier step or none.
        ASSERT_NE(after, before) << what;
        controller().undo();
        // Reaching the old scene with a single undo shows that the command did not split its work
        // over several steps.
        EXPECT_EQ(scene(), before) << what << ": undo";
        controller().redo();
        EXPECT_EQ(scene(), after) << what << ": redo";
    }
};

TEST_F(TimelineCommands, AddClipStartsPastTheClipItLandsInAndTakesItsDefaults) {
    struct Case {
        const char* what;
        std::vector<ClipRecipe> existing;
        Duration at;
        TimelineEditor::NewClip options;
        Duration start;
        Duration length;
        std::optional<Duration> media;
    };
    // These cover 0 to 3 s and 3 to 5 s. A clip asked for at 2 s is pushed to 3 s, meets the
    // second clip there and ends up at 5 s. Only the start looks for free time: in the third row
    // the new clip runs from 3 to 8 s, over the one at 4 s.
    const std::vector<ClipRecipe> touching{{0s, 3s}, {3s, 2s}};
    const Case cases[] = {
        {"inside the first of two touching clips", touching, 2s, {}, 5s, 5s, std::nullopt},
        {"in free time", touching, 6s, {}, 6s, 5s, std::nullopt},
        {"it may run into a later clip", {{4s, 2s}}, 3s, {.length = 5s}, 3s, 5s, std::nullopt},
        {"the media's length without a length", {}, 1s, {.mediaDuration = 7s}, 1s, 7s, 7s},
    };
    useLanguage("en");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ClipPtr> existing;
        for (std::size_t i = 0; i < c.existing.size(); ++i) existing.push_back(clipOf(QString("c%1").arg(i), c.existing[i]));
        loadTimeline(existing);
        const ScenePtr before = scene();
        analytics->events.clear();

        const std::optional<QString> id = timeline().addClip("cor-1", c.at, c.options);
        ASSERT_TRUE(id);
        const ClipPtr added = clip(*id);
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->start, c.start);
        EXPECT_EQ(added->length, c.length);
        EXPECT_EQ(added->mediaDuration, c.media);
        EXPECT_EQ(added->paint, layer("cor-1")->paint);
        EXPECT_EQ(added->trimStart, 0ms);
        EXPECT_DOUBLE_EQ(added->speed, 1.0);
        const std::vector<ClipPtr> all = clips();
        // The clip added at 3 s has to go in front of the existing one at 4 s, because clips are
        // kept in start order.
        EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](auto& a, auto& b) { return a->start < b->start; }));
        EXPECT_EQ(selectedClip(), id);
        EXPECT_EQ(analytics->names(), std::vector<QString>{"timeline.clip_add"});
        expectOneStep(before, c.what);
    }
}

TEST_F(TimelineCommands, IdsCarryThePrefixTheWallClockInBase36AndOneSharedCounter) {
    loadTimeline({});
    // The fake wall clock reads 1 700 001 000 000 ms, "loywpao0" in base 36.
    EXPECT_EQ(timeline().addClip("cor-1", 0s), "clip-loywpao0-1");
    // Clips, tracks, audio clips and markers draw on the same counter, so the numbers run from 1
    // to 5 across the kinds and the order of these calls matters.
    EXPECT_EQ(timeline().addAudioTrack(), "audio-loywpao0-2");
    EXPECT_EQ(timeline().addAudioTrack(AudioTrackInput{.deviceName = "Mic", .channels = {0}}), "entrada-loywpao0-3");
    EXPECT_EQ(timeline().addAudioClip("audio-loywpao0-2", 1s, "a", "library/a.wav", 0s), "aclip-loywpao0-4");
    clock->advance(250ms);
    // 250 ms later the last two digits go from o0 to uy: 24 × 36 = 864 becomes 30 × 36 + 34 =
    // 1114.
    EXPECT_EQ(timeline().addMarker(1s), "mk-loywpauy-5");
}

TEST_F(TimelineCommands, MovesAndTrimsKeepTheClipInsideItsMediaAtItsEffectiveSpeed) {
    using Case = SpanCase<ClipRecipe>;
    const auto move = [](Duration d) { return Op([d](TimelineEditor& t) { t.moveClip("cor-1", "c", d); }); };
    const auto trimStart = [](Duration d) { return Op([d](TimelineEditor& t) { t.trimClipStart("cor-1", "c", d); }); };
    const auto trimEnd = [](Duration d) { return Op([d](TimelineEditor& t) { t.trimClipEnd("cor-1", "c", d); }); };
    // Limits are reckoned in media time and turned into timeline time by the speed. At speed 2 the
    // 1 s of media before the trim lasts 500 ms, so the start goes from 2 s back to 1500 ms. At
    // the end, 10 s of media less 2 s of trim leaves 8 s: 4 s at speed 2, or 8 s where a negative
    // speed counts as 1. Looping lifts that limit, so 1 s grows by the full 100 s. The media's end
    // outranks the 200 ms minimum, which gives 150 ms in the last row.
    const Case cases[] = {
        {"a move stops at 0", {2s, 1s}, move(-10s), 0s, 1s, 0s},
        {"a cut leaves at least 200 ms", {0s, 1100ms}, trimStart(1s), 900ms, 200ms, 900ms},
        {"an extension stops at the media's start", {1s, 3s, {.trimStart = 500ms}}, trimStart(-2s), 500ms, 3500ms, 0s},
        {"at speed 2 the media runs out twice as fast", {2s, 3s, {.trimStart = 1s, .speed = 2}}, trimStart(-2s), 1500ms,
         3500ms, 0s},
        {"a stored speed of 0 trims at 1", {0s, 3s, {.speed = 0}}, trimStart(1s), 1s, 2s, 1s},
        {"the end stops at the media's end at speed 2", {0s, 1s, {.trimStart = 2s, .speed = 2, .mediaDuration = 10s}},
         trimEnd(100s), 0s, 4s, 2s},
        {"a looping clip has no end", {0s, 1s, {.trimStart = 2s, .speed = 2, .loop = true, .mediaDuration = 10s}},
         trimEnd(100s), 0s, 101s, 2s},
        {"a stored negative speed ends at speed 1", {0s, 1s, {.trimStart = 2s, .speed = -1, .mediaDuration = 10s}},
         trimEnd(100s), 0s, 8s, 2s},
        {"the end keeps 200 ms", {0s, 1s}, trimEnd(-10s), 0s, 200ms, 0s},
        {"media shorter than 200 ms wins", {0s, 100ms, {.mediaDuration = 150ms}}, trimEnd(-10s), 0s, 150ms, 0s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        loadTimeline({clipOf("c", c.clip)});
        const ScenePtr before = scene();
        c.op(timeline());
        expectSpan(clip("c"), c.start, c.length, c.trimStart);
        expectOneStep(before, c.what);
        // Each row drags the clip "c" again, and drags of one clip merge within
        // SceneNotifier::mergeWindow, so the clock moves past it first.
        clock->advance(1s);
    }
}

TEST_F(TimelineCommands, SplitInsideSelectsTheNewRightPartAndAtTheEdgesDoesNothing) {
    loadTimeline({clipOf("c", {1s, 3s, {.fadeIn = 300ms, .fadeOut = 400ms, .trimStart = 500ms, .speed = 2}})});
    const Snapshot untouched = snapshot();
    // The clip runs from 1 s to 4 s, and a cut at either edge would leave a part without length.
    timeline().splitClip("cor-1", "c", 1s);
    timeline().splitClip("cor-1", "c", 4s);
    expectUntouched(untouched, "split at an edge");
    EXPECT_EQ(selectedClip(), std::nullopt);

    const ScenePtr before = scene();
    timeline().splitClip("cor-1", "c", 2s);
    ASSERT_EQ(clips().size(), 2u);
    const ClipPtr left = clips()[0];
    const ClipPtr right = clips()[1];
    EXPECT_EQ(left->id, "c");
    EXPECT_EQ(left->length, 1s);
    // The cut itself has no fades: the left part ends without one and the right part begins
    // without one, while the 400 ms fade out goes with the right part.
    EXPECT_EQ(left->fadeOut, 0ms);
    // The counter moved on at each attempt.
    EXPECT_TRUE(right->id.startsWith("clip-") && right->id.endsWith("-3")) << right->id.toStdString();
    EXPECT_EQ(right->start, 2s);
    EXPECT_EQ(right->length, 2s);
    EXPECT_EQ(right->fadeIn, 0ms);
    EXPECT_EQ(right->fadeOut, 400ms);
    // The 1 s of timeline before the cut uses 2 s of media at speed 2, so the right part begins at
    // 500 ms + 2000 ms.
    EXPECT_EQ(right->trimStart, 2500ms);
    EXPECT_EQ(selectedClip(), right->id);
    EXPECT_EQ(analytics->names(), std::vector<QString>{"timeline.split"});
    expectOneStep(before, "split");
}

TEST_F(TimelineCommands, DragsOfOneClipMergeWithin300Ms) {
    for (const Duration gap : {100ms, 400ms}) {
        SCOPED_TRACE(gap.count());
        loadTimeline({clipOf("c", {0s, 1s})}, false,
                     {AudioTrack::make({.id = "audio-1", .name = "A", .clips = {audioClip("a", 0s, 1s)}})});
        const ScenePtr loaded = scene();
        timeline().trimClipEnd("cor-1", "c", 100ms);
        const ScenePtr first = scene();
        clock->advance(gap);
        timeline().trimClipEnd("cor-1", "c", 100ms);
        const ScenePtr second = scene();
        clock->advance(gap);
        timeline().trimAudioClipEnd("audio-1", "a", 100ms);
        const ScenePtr third = scene();
        clock->advance(gap);
        timeline().trimAudioClipStart("audio-1", "a", 100ms);
        const ScenePtr fourth = scene();
        EXPECT_EQ(clip("c")->length, 1200ms);
        // The end grows by 100 ms to 1100 ms, then the start takes 100 ms off again.
        EXPECT_EQ(audioTrack()->clips[0]->length, 1000ms);
        // Within the window the two drags of each clip become one step, even though those of the
        // audio clip pull different ends. Going from the layer clip to the audio clip starts a new
        // step, however close in time.
        if (gap < SceneNotifier::mergeWindow)
            expectHistory({loaded, second, fourth});
        else
            expectHistory({loaded, first, second, third, fourth});
    }
}

TEST_F(TimelineCommands, ALockedLayersClipsStayAsTheyAre) {
    // A clip of 2 s in 10 s of media gives the commands below room to work, so it is the lock that
    // stops them.
    loadTimeline({clipOf("c", {0s, 2s, {.mediaDuration = 10s}})}, true);
    selectClip("c");
    const Snapshot before = snapshot();
    const std::pair<const char*, std::function<void()>> commands[] = {
        {"addClip", [&] { EXPECT_EQ(timeline().addClip("cor-1", 5s), std::nullopt); }},
        {"updateClip", [&] { timeline().updateClip("cor-1", clip("c")->copyWith({.start = 1s})); }},
        {"moveClip", [&] { timeline().moveClip("cor-1", "c", 1s); }},
        {"trimClipStart", [&] { timeline().trimClipStart("cor-1", "c", 1s); }},
        {"trimClipEnd", [&] { timeline().trimClipEnd("cor-1", "c", 1s); }},
        {"splitClip", [&] { timeline().splitClip("cor-1", "c", 1s); }},
    };
    for (const auto& [what, command] : commands) {
        command();
        expectUntouched(before, what);
        EXPECT_EQ(selectedClip(), "c") << what;
    }
    // Removing keeps the clip but lets go of it as the selected clip.
    timeline().removeClip("cor-1", "c");
    EXPECT_EQ(clips().size(), 1u);
    EXPECT_EQ(selectedClip(), std::nullopt);
}

TEST_F(TimelineCommands, CommandsOnAMissingLayerOrTrackRaiseOnlyWhereTheyAddOrEditTrackClips) {
    loadTimeline({clipOf("c", {0s, 2s})}, false, {AudioTrack::make({.id = "audio-1", .name = "A"})});
    const Snapshot before = snapshot();
    const std::pair<const char*, std::function<void()>> raising[] = {
        {"addClip", [&] { timeline().addClip("pasta-1", 0s); }},
        {"addAudioClip", [&] { timeline().addAudioClip("none", 1s, "a", "library/a.wav", 0s); }},
        {"moveAudioClip", [&] { timeline().moveAudioClip("none", "a", 1s); }},
        {"trimAudioClipStart", [&] { timeline().trimAudioClipStart("none", "a", 1s); }},
        {"trimAudioClipEnd", [&] { timeline().trimAudioClipEnd("none", "a", 1s); }},
        {"removeAudioClip", [&] { timeline().removeAudioClip("none", "a"); }},
    };
    for (const auto& [what, command] : raising) {
        EXPECT_THROW(command(), TimelineTargetMissing) << what;
        expectUntouched(before, what);
    }
    // Layer commands other than addClip pass over a missing layer. For audio it depends on what is
    // missing: trimAudioClipEnd throws for the track "none" but does nothing for the clip "none"
    // on a track that exists.
    const std::pair<const char*, std::function<void()>> quiet[] = {
        {"moveClip", [&] { timeline().moveClip("none", "c", 1s); }},
        {"trimClipEnd of a missing clip", [&] { timeline().trimClipEnd("cor-1", "none", 1s); }},
        {"splitClip", [&] { timeline().splitClip("none", "c", 1s); }},
        {"removeClip", [&] { timeline().removeClip("none", "c"); }},
        {"trimAudioClipEnd of a missing clip", [&] { timeline().trimAudioClipEnd("audio-1", "none", 1s); }},
    };
    for (const auto& [what, command] : quiet) {
        command();
        expectUntouched(before, what);
    }
}

TEST_F(TimelineCommands, RemovingALayerClipLetsGoOfTheSelectionAndAnAudioClipKeepsIt) {
    loadTimeline({clipOf("x", {0s, 1s}), clipOf("y", {1s, 1s})}, false,
                 {AudioTrack::make({.id = "audio-1", .name = "A", .clips = {audioClip("x", 0s, 1s), audioClip("a", 2s, 1s)}})});
    selectClip("x");
    ScenePtr before = scene();
    // A layer clip of the id goes before an audio clip of the same id.
    timeline().removeAnyClip("x");
    EXPECT_EQ(idsOf(clips()), std::vector<QString>{"y"});
    EXPECT_EQ(audioTrack()->clips.size(), 2u);
    EXPECT_EQ(selectedClip(), std::nullopt);
    expectOneStep(before, "layer clip");

    selectClip("a");
    before = scene();
    timeline().removeAnyClip("a");
    ASSERT_EQ(audioTrack()->clips.size(), 1u);
    EXPECT_EQ(audioTrack()->clips[0]->id, "x");
    // Removing an audio clip does not touch the selection, so it still names the clip that is
    // gone.
    EXPECT_EQ(selectedClip(), "a");
    expectOneStep(before, "audio clip");
}

TEST_F(TimelineCommands, AudioClipsFindFreeTimeInStartOrderAfterAMoveLeftThemOutOfOrder) {
    loadTimeline({}, false, {AudioTrack::make({.id = "audio-1", .name = "A", .clips = {audioClip("a", 0s, 2s), audioClip("b", 4s, 2s)}})});
    ScenePtr before = scene();
    timeline().moveAudioClip("audio-1", "a", 6s);
    // The move changes a's start but not its place in the list.
    EXPECT_EQ(startsOf(audioTrack()->clips), (std::vector<Duration>{6s, 4s}));
    expectOneStep(before, "move");

    before = scene();
    analytics->events.clear();
    // The 1 s is the length and the closing 4 s the wished start. In list order, a (6 to 8 s)
    // would let 4 s pass and b (4 to 6 s) would push it to 6 s, right into a. In start order b
    // gives 6 s and then a gives 8 s.
    const QString id = timeline().addAudioClip("audio-1", 1s, "Tone", "library/tone.wav", 4s);
    // Past b (to 6 s), then past a (to 8 s): never inside a clip.
    EXPECT_EQ(startsOf(audioTrack()->clips), (std::vector<Duration>{4s, 6s, 8s}));
    const AudioClipPtr added = audioTrack()->clips[2];
    EXPECT_EQ(added->id, id);
    EXPECT_EQ(added->name, "Tone");
    EXPECT_EQ(added->path, "library/tone.wav");
    EXPECT_EQ(added->length, 1s);
    EXPECT_EQ(analytics->names(), std::vector<QString>{"audio.clip_add"});
    expectOneStep(before, "add");
}

TEST_F(TimelineCommands, AudioTrimsKeep200MsAndStayInsideTheFile) {
    using Case = SpanCase<AudioClipPtr>;
    // A cut of 5 s into a 1 s clip stops at 800 ms. Pulling the start back by 3 s stops after 1 s,
    // when the 1 s of trim is used up, so the clip starts at 1 s and lasts 2 s. The end is not
    // held by any file length, so 1 s grows to 101 s.
    const Case cases[] = {
        {"a cut leaves 200 ms", audioClip("a", 0s, 1s), [](TimelineEditor& t) { t.trimAudioClipStart("audio-1", "a", 5s); },
         800ms, 200ms, 800ms},
        {"an extension stops at the file's start", audioClip("a", 2s, 1s, 1s),
         [](TimelineEditor& t) { t.trimAudioClipStart("audio-1", "a", -3s); }, 1s, 2s, 0s},
        {"the end keeps 200 ms", audioClip("a", 0s, 1s), [](TimelineEditor& t) { t.trimAudioClipEnd("audio-1", "a", -5s); },
         0s, 200ms, 0s},
        {"the end has no upper limit", audioClip("a", 0s, 1s),
         [](TimelineEditor& t) { t.trimAudioClipEnd("audio-1", "a", 100s); }, 0s, 101s, 0s},
        {"a move stops at 0", audioClip("a", 1s, 1s), [](TimelineEditor& t) { t.moveAudioClip("audio-1", "a", -5s); }, 0s, 1s,
         0s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        loadTimeline({}, false, {AudioTrack::make({.id = "audio-1", .name = "A", .clips = {c.clip}})});
        const ScenePtr before = scene();
        c.op(timeline());
        expectSpan(audioTrack()->clips.at(0), c.start, c.length, c.trimStart);
        expectOneStep(before, c.what);
        clock->advance(1s);
    }
}

TEST_F(TimelineCommands, TracksAndMarkersAreNamedInTheCurrentLanguageAndMarkersKeptInTimeOrder) {
    for (const auto& [language, track, marker] : {std::tuple{"en", "Audio 1", "Scene 3"}, std::tuple{"pt", "Áudio 1", "Cena 3"}}) {
        SCOPED_TRACE(language);
        useLanguage(language);
        // The markers at 500 ms and 2 s leave room for the new one at 1 s, which has to come
        // between them.
        controller().load(Scene::defaultScene()->copyWith(
            {.markers = std::vector<MarkerPtr>{Marker::make({.id = "m1", .name = "A", .time = 500ms}),
                                               Marker::make({.id = "m2", .name = "B", .time = 2s})}}));
        ScenePtr before = scene();
        analytics->events.clear();
        const QString trackId = timeline().addAudioTrack();
        EXPECT_EQ(audioTrack(trackId)->name, QString::fromUtf8(track));
        expectOneStep(before, "track");

        before = scene();
        const QString id = timeline().addMarker(1s);
        ASSERT_EQ(scene()->markers.size(), 3u);
        EXPECT_EQ(scene()->markers[1]->id, id);
        // The number follows the count of markers, not the place in time: the new one is second in
        // the list but is named 3.
        EXPECT_EQ(scene()->markers[1]->name, QString::fromUtf8(marker));
        // The events were cleared before the track was added, so this also says that adding a
        // track sends none.
        EXPECT_EQ(analytics->names(), std::vector<QString>{"timeline.marker_add"});
        expectOneStep(before, "marker");
    }

    ScenePtr before = scene();
    // Goes on from the scene of the last round: m1 at 500 ms, the new marker at 1 s, m2 at 2 s.
    // Moved to 3 s, the new marker passes m2 and goes last.
    timeline().updateMarker(scene()->markers[1]->copyWith({.time = 3s}));
    EXPECT_EQ(scene()->markers.back()->time, 3s);
    expectOneStep(before, "update");
    before = scene();
    timeline().removeMarker("m1");
    EXPECT_EQ(scene()->markers.size(), 2u);
    EXPECT_EQ(scene()->markers.front()->id, "m2");
    expectOneStep(before, "remove");
}

}  // namespace
