/*
 * Checks the scene model: how a scene is built, edited, searched, filtered to one output, resolved
 * for playback and measured for length. Scenes, layers and outputs are held by pointer, and an
 * edit such as copyWith returns a new scene while the old one stays as it was. Many expectations
 * therefore compare pointers, so they tell a reused object from an equal copy. Each test builds
 * its own scene from small helpers, and the wider rules are run as tables of cases whose text
 * names the failing row. The last tests cover the transition label and the output definition.
 */
#include "ModelTestSupport.h"

#include "model/LibraryPaint.h"
#include "model/Modulation.h"

#include <stdexcept>

using namespace brivon;
using namespace std::chrono_literals;
using brivon::testing::clipOf;
using brivon::testing::colourLayer;
using brivon::testing::english;
using brivon::testing::sceneWith;
using brivon::testing::unitCorners;

namespace {

// The id doubles as the name, and the default size equals that of the default scene's output, so a
// test gives a size only when it matters.
OutputDefPtr output(const QString& id, double width = 1920, double height = 1080) {
    return OutputDef::make({.id = id, .name = id, .resolution = QSizeF(width, height)});
}

QuadMappingPtr layerAt(const QString& id, double left, double top, double size, ShapeKind kind = ShapeKind::quad) {
    return colourLayer(id, Shape::ofKind(kind, {QPointF(left, top), QPointF(left + size, top), QPointF(left + size, top + size),
                                                QPointF(left, top + size)}));
}

}  // namespace

TEST(Scene, DefaultSceneAndConstruction) {
    const ScenePtr scene = Scene::defaultScene();
    // An assertion rather than an expectation, because the next lines index the first output.
    ASSERT_EQ(scene->outputs.size(), 1u);
    EXPECT_EQ(scene->outputs[0]->id, "out-1");
    EXPECT_EQ(scene->outputs[0]->name, QStringLiteral("Saída 1"));
    EXPECT_EQ(scene->resolution(), QSizeF(1920, 1080));
    EXPECT_DOUBLE_EQ(scene->aspectRatio(), 16.0 / 9.0);
    EXPECT_EQ(scene->transition, 300ms);
    EXPECT_TRUE(scene->mappings.empty() && scene->groups.empty() && scene->audioTracks.empty() && scene->markers.empty() &&
                scene->alignments.empty());
    EXPECT_EQ(scene->autoGoBeats, 0);
    // Repeated calls hand out the same instance, which works because edits go through copies.
    EXPECT_EQ(Scene::defaultScene(), scene);

    // A scene must have at least one output. Both ways of making one enforce this, so an empty
    // list passed to copyWith throws just as an empty make does.
    EXPECT_THROW(Scene::make({}), std::invalid_argument);
    EXPECT_THROW(scene->copyWith({.outputs = std::vector<OutputDefPtr>{}}), std::invalid_argument);
}

TEST(Scene, ResolutionChangesTheFirstOutputOnly) {
    const ScenePtr scene = Scene::defaultScene()->copyWith({.outputs = std::vector{output("out-1"), output("out-2")}});
    // The scene's resolution is that of its first output. Setting it replaces that output with a
    // resized one under the same id, and the second output stays the same object.
    const ScenePtr smaller = scene->copyWith({.resolution = QSizeF(1280, 720)});
    EXPECT_EQ(smaller->outputs[0]->resolution, QSizeF(1280, 720));
    EXPECT_EQ(smaller->outputs[0]->id, "out-1");
    EXPECT_EQ(smaller->outputs[1], scene->outputs[1]);
    EXPECT_EQ(scene->resolution(), QSizeF(1920, 1080));
    // With outputs in the same call, their first one takes the resolution.
    const ScenePtr both = scene->copyWith({.outputs = std::vector{output("out-3")}, .resolution = QSizeF(800, 600)});
    EXPECT_EQ(both->outputs[0]->id, "out-3");
    EXPECT_EQ(both->resolution(), QSizeF(800, 600));
}

TEST(Scene, Lookups) {
    const QuadMappingPtr a = colourLayer("a");
    const ScenePtr scene = sceneWith({a, colourLayer("b")})->copyWith(
        {.groups = std::vector{LayerGroup::make({.id = "pasta-1", .name = "Pasta 1"})}});
    // A lookup that finds its id returns the stored object itself, and an unknown id gives a null
    // pointer, so callers have to check before dereferencing.
    EXPECT_EQ(scene->mappingById("a"), a);
    EXPECT_EQ(scene->mappingById("z"), nullptr);
    EXPECT_EQ(scene->outputById("out-1"), scene->outputs[0]);
    EXPECT_EQ(scene->outputById("out-2"), nullptr);
    EXPECT_EQ(scene->groupById("pasta-1")->name, "Pasta 1");
    EXPECT_EQ(scene->groupById("pasta-2"), nullptr);
}

TEST(Scene, ListEdits) {
    const QuadMappingPtr a = colourLayer("a");
    const QuadMappingPtr b = colourLayer("b");
    const ScenePtr scene = sceneWith({a, b});

    const QuadMappingPtr c = colourLayer("c");
    EXPECT_EQ(scene->addMapping(c)->mappings.back(), c);

    // The copy keeps the id "a", which is how updateMapping finds the layer to replace. Its place
    // in the list is kept too.
    const QuadMappingPtr newA = a->copyWith({.opacity = 0.5});
    const ScenePtr updated = scene->updateMapping(newA);
    EXPECT_EQ(updated->mappings, (std::vector<QuadMappingPtr>{newA, b}));
    // Layer "c" was never added to this scene, so updating it changes nothing; an update does not
    // append.
    EXPECT_EQ(scene->updateMapping(c)->mappings, scene->mappings);

    EXPECT_EQ(scene->removeMapping("a")->mappings, std::vector<QuadMappingPtr>{b});
    EXPECT_EQ(scene->removeMapping("z")->mappings, scene->mappings);
    // The add, update and removals above each worked on a copy, so the starting scene still has
    // its two layers.
    EXPECT_EQ(scene->mappings.size(), 2u);

    const OutputDefPtr renamed = scene->outputs[0]->copyWith({.name = QStringLiteral("Palco")});
    EXPECT_EQ(scene->updateOutput(renamed)->outputs[0], renamed);
    // Outputs follow the same rule as layers: an id that is not in the list leaves the list as it
    // was.
    EXPECT_EQ(scene->updateOutput(output("out-7"))->outputs, scene->outputs);
}

TEST(Scene, ForOutputKeepsThatOutputAndItsLayers) {
    const QuadMappingPtr one = colourLayer("one");
    // Only this layer names an output. The other two keep the helper's default, which the checks
    // below show belongs to "out-1".
    const QuadMappingPtr two = colourLayer("two")->copyWith({.outputId = QStringLiteral("out-2")});
    const QuadMappingPtr alsoOne = colourLayer("alsoOne");
    const ScenePtr scene = sceneWith({one, two, alsoOne})->copyWith(
        {.outputs = std::vector{output("out-1"), output("out-2")},
         .markers = std::vector{Marker::make({.id = "m", .name = "Cena 1", .time = 3s})},
         .autoGoBeats = 4});

    // An unknown output id falls back to the first output, and the layers are then filtered by
    // that output's id, not by the one asked for. Filtering by "out-9" would leave no layers. The
    // kept layers stay in order, and markers and auto-GO beats carry over.
    const ScenePtr fallback = scene->forOutput("out-9");
    ASSERT_EQ(fallback->outputs.size(), 1u);
    EXPECT_EQ(fallback->outputs[0]->id, "out-1");
    EXPECT_EQ(fallback->mappings, (std::vector<QuadMappingPtr>{one, alsoOne}));
    EXPECT_EQ(fallback->markers, scene->markers);
    EXPECT_EQ(fallback->autoGoBeats, 4);

    const ScenePtr second = scene->forOutput("out-2");
    EXPECT_EQ(second->outputs[0]->id, "out-2");
    EXPECT_EQ(second->mappings, std::vector<QuadMappingPtr>{two});
}

TEST(Scene, HitTestFindsTheTopVisibleLayer) {
    // List order is stacking order, with later layers on top. The squares overlap on purpose, so
    // each point below has a wrong answer that a missing rule would give.
    const QuadMappingPtr bottom = layerAt("bottom", 0, 0, 1);
    const QuadMappingPtr middle = layerAt("middle", 0.1, 0.1, 0.5)->copyWith({.opacity = 0, .locked = true});
    const QuadMappingPtr hidden = layerAt("hidden", 0, 0, 0.3)->copyWith({.visible = false});
    const QuadMappingPtr grouped = layerAt("grouped", 0.5, 0.5, 0.4)->copyWith({.groupId = QStringLiteral("pasta-1")});
    const QuadMappingPtr orphan = layerAt("orphan", 0.5, 0, 0.2)->copyWith({.groupId = QStringLiteral("pasta-9")});
    const QuadMappingPtr ellipse = layerAt("ellipse", 0, 0.6, 0.4, ShapeKind::ellipse);
    const ScenePtr scene = sceneWith({bottom, middle, hidden, grouped, orphan, ellipse})->copyWith(
        {.groups = std::vector{LayerGroup::make({.id = "pasta-1", .name = "Pasta 1", .visible = false})}});
    struct Case {
        const char* what;
        QPointF point;
        QuadMappingPtr layer;
    };
    // At (0.2, 0.2) three layers overlap: the hidden one is skipped, and "middle" wins over
    // "bottom" although its opacity is 0 and it is locked. The ellipse has centre (0.2, 0.8) and
    // radius 0.2, so (0.02, 0.98) is 0.9 radii off on both axes; 0.81 + 0.81 = 1.62 exceeds 1,
    // which puts it outside the curve though inside the frame.
    const Case cases[] = {
        {"overlap: the later layer, locked and transparent as it is", {0.2, 0.2}, middle},
        {"a hidden layer is passed over", {0.05, 0.05}, bottom},
        {"a layer of a hidden group is passed over", {0.8, 0.8}, bottom},
        {"a group id that names no group hides nothing", {0.6, 0.1}, orphan},
        {"inside the ellipse", {0.2, 0.8}, ellipse},
        {"a corner of the ellipse's frame is not the ellipse", {0.02, 0.98}, bottom},
        {"outside every layer", {1.5, 0.5}, nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(scene->hitTest(c.point), c.layer) << c.what;
}

TEST(Scene, ResolveLibrary) {
    const ScenePtr plain = sceneWith({colourLayer("a"), colourLayer("b")});
    // With no library paint to replace, the very same scene comes back instead of a copy.
    EXPECT_EQ(plain->resolveLibrary(), plain);

    const ClipPtr libraryClip = clipOf(0s, 1s)->copyWith({.paint = LibraryPaint::make(QStringLiteral("neon/grid"))});
    // The layer's own paint is a plain colour and only its second clip uses the library, so
    // resolving has to look inside the clips as well.
    const QuadMappingPtr withClip = colourLayer("b")->copyWith({.clips = std::vector{clipOf(2s, 1s), libraryClip}});
    const QuadMappingPtr image = colourLayer("c")->copyWith({.paint = LibraryPaint::make(QStringLiteral("neon/dots"), LibraryKind::image)});
    const ScenePtr scene = sceneWith({colourLayer("a"), withClip, image});
    EXPECT_TRUE(scene->usesLibrary());
    const ScenePtr resolved = scene->resolveLibrary();
    EXPECT_FALSE(resolved->usesLibrary());
    // Once one layer needs resolving, all three are rebuilt, even "a", which has no library paint.
    // Its paint is still the same object, as the next line checks.
    for (std::size_t i = 0; i < scene->mappings.size(); ++i) EXPECT_NE(resolved->mappings[i], scene->mappings[i]) << i;
    EXPECT_EQ(resolved->mappings[0]->paint, scene->mappings[0]->paint);
    const PaintSourcePtr clipPaint = resolved->mappings[1]->clips[1]->paint;
    ASSERT_NE(clipPaint->as<VideoPaint>(), nullptr);
    // The library name becomes a path under "collections/", with an extension chosen by kind:
    // "neon/grid" has no kind given and turns into an .mp4 video, while the image "neon/dots"
    // turns into a .png.
    EXPECT_EQ(clipPaint->as<VideoPaint>()->path, "collections/neon/grid.mp4");
    EXPECT_EQ(resolved->mappings[1]->clips[1]->id, "clip");
    ASSERT_NE(resolved->mappings[2]->paint->as<ImagePaint>(), nullptr);
    EXPECT_EQ(resolved->mappings[2]->paint->as<ImagePaint>()->path, "collections/neon/dots.png");
    // Resolving leaves the source scene alone, so its clip still holds the library reference.
    EXPECT_NE(scene->mappings[1]->clips[1]->paint->as<LibraryPaint>(), nullptr);
}

TEST(Scene, FormatVersionFollowsTheContent) {
    const ScenePtr plain = sceneWith({colourLayer("a")});
    const ClipPtr libraryClip = clipOf(0s, 1s)->copyWith({.paint = LibraryPaint::make(QStringLiteral("neon/grid"))});
    const Modulation modulation{.id = "a.mod1", .prop = AnimProp::opacity()};
    // Having an input, even a default one, is what makes the track live. The file track in the
    // table has none and does not raise the version.
    const AudioTrackPtr liveTrack = AudioTrack::make({.id = "t1", .name = "Entrada", .input = AudioTrackInput{}});
    struct Case {
        const char* what;
        ScenePtr scene;
        int version;
    };
    // The highest need decides. Plain content gives 4; auto-GO beats, a modulation or a live input
    // raise it to 5; a library paint raises it to 6. The library row also sets auto-GO beats, to
    // show that 6 wins over 5.
    const Case cases[] = {
        {"nothing special", plain, 4},
        {"a library paint on a clip only", sceneWith({colourLayer("a")->copyWith({.clips = std::vector{libraryClip}})})->copyWith({.autoGoBeats = 4}), 6},
        {"auto-GO beats", plain->copyWith({.autoGoBeats = 4}), 5},
        {"one modulation", sceneWith({colourLayer("a")->copyWith({.modulations = std::vector{modulation}})}), 5},
        {"a live-input track", plain->copyWith({.audioTracks = std::vector{liveTrack}}), 5},
        {"a file track", plain->copyWith({.audioTracks = std::vector{AudioTrack::make({.id = "t2", .name = "Música"})}}), 4},
    };
    for (const Case& c : cases) EXPECT_EQ(c.scene->formatVersion(), c.version) << c.what;
    // Auto-GO beats count as using audio even though this scene has no audio track.
    EXPECT_TRUE(plain->copyWith({.autoGoBeats = 4})->usesAudio());
}

TEST(Scene, ResolveAtFoldsInGroups) {
    const QuadMappingPtr inHidden = colourLayer("a")->copyWith({.groupId = QStringLiteral("hidden")});
    const QuadMappingPtr inHalf = colourLayer("b")->copyWith({.opacity = 0.8, .groupId = QStringLiteral("half")});
    const QuadMappingPtr orphan = colourLayer("c")->copyWith({.opacity = 0.8, .groupId = QStringLiteral("none")});
    const QuadMappingPtr clipped = colourLayer("d")->copyWith({.clips = std::vector{clipOf(1s, 1s)->copyWith({.opacity = 0.6})}});
    const ScenePtr scene = sceneWith({inHidden, inHalf, orphan, clipped})->copyWith(
        {.groups = std::vector{LayerGroup::make({.id = "hidden", .name = "A", .visible = false}),
                               LayerGroup::make({.id = "half", .name = "B", .opacity = 0.5})}});
    // The time falls inside the clip that runs from 1 s to 2 s, so layer "d" takes on that clip's
    // opacity and paint. Group settings are folded into the layers: 0.8 in a group at 0.5 becomes
    // 0.4, and a hidden group hides its layer. A group id that matches no group leaves the 0.8 as
    // it is.
    const ScenePtr resolved = scene->resolveAt(1500ms);
    EXPECT_FALSE(resolved->mappings[0]->visible);
    EXPECT_DOUBLE_EQ(resolved->mappings[1]->opacity, 0.4);
    EXPECT_TRUE(resolved->mappings[1]->visible);
    EXPECT_DOUBLE_EQ(resolved->mappings[2]->opacity, 0.8);
    EXPECT_DOUBLE_EQ(resolved->mappings[3]->opacity, 0.6);
    EXPECT_EQ(resolved->mappings[3]->paint, clipped->clips[0]->paint);
    // The groups are carried over unchanged although their visibility and opacity are already in
    // the layers, so code that reads a resolved scene must not apply them again.
    EXPECT_EQ(resolved->groups, scene->groups);
    EXPECT_EQ(resolved->outputs, scene->outputs);
}

TEST(Scene, TimelineAndContentLength) {
    const auto marker = [](Duration t) { return Marker::make({.id = "m", .name = "Cena", .time = t}); };
    // The clip is always one second long and is placed by its end, so an end of 7 s means a start
    // at 6 s.
    const auto audioTrackEnding = [](Duration end) {
        return AudioTrack::make({.id = "t", .name = "Música",
                                 .clips = {AudioClip::make({.id = "a", .start = end - 1s, .length = 1s, .path = "a.wav"})}});
    };
    const ScenePtr empty = Scene::defaultScene();
    struct Case {
        const char* what;
        ScenePtr scene;
        Duration timeline;
        Duration content;
    };
    // Without clips the timeline is at least 10 s, and a later marker or keyframe stretches it.
    // Once there is a clip that minimum no longer applies: a clip from 1 s to 4 s gives 4 s.
    // Content length counts only the ends of layer and audio clips, so the marker at 9 s extends
    // the timeline but leaves the content at 7 s.
    const Case cases[] = {
        {"empty scene", empty, 10s, 0s},
        {"no clips, marker at 3 s", empty->copyWith({.markers = std::vector{marker(3s)}}), 10s, 0s},
        {"no clips, marker at 12 s", empty->copyWith({.markers = std::vector{marker(12s)}}), 12s, 0s},
        {"no clips, keyframe at 15 s", sceneWith({colourLayer("a")->withKeyframe(AnimProp::opacity(), 15s, 1)}), 15s, 0s},
        {"a single clip ending at 4 s", sceneWith({colourLayer("a")->copyWith({.clips = std::vector{clipOf(1s, 3s)}})}), 4s, 4s},
        {"an audio clip ending at 7 s and a marker at 9 s",
         empty->copyWith({.audioTracks = std::vector{audioTrackEnding(7s)}, .markers = std::vector{marker(9s)}}), 9s, 7s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.scene->timelineLength(), c.timeline) << c.what;
        EXPECT_EQ(c.scene->contentLength(), c.content) << c.what;
    }
}

TEST(Scene, TransitionLabel) {
    struct Case {
        Duration transition;
        const char* label;
    };
    // Zero reads as a cut, whole seconds have no decimals, and the rest gets one decimal after a
    // comma, even in English. A half rounds up, so 1250 ms gives 1,3. The choice of format comes
    // before rounding: 1999 ms is not a whole second and shows as "2,0 s", not "2 s".
    const Case cases[] = {
        {0ms, "Cut"},        {300ms, "0,3 s"},  {1s, "1 s"},      {1200ms, "1,2 s"}, {2s, "2 s"},
        {1500ms, "1,5 s"},   {1250ms, "1,3 s"}, {1999ms, "2,0 s"}, {300999us, "0,3 s"},
    };
    for (const Case& c : cases) EXPECT_EQ(transitionLabel(c.transition, english()), QString::fromUtf8(c.label)) << c.label;
    EXPECT_EQ(transitionLabel(0ms, AppLocalizations(Language::it)), "Taglio");
    EXPECT_EQ(transitionLabel(300ms, AppLocalizations(Language::pt)), "0,3 s");
}

TEST(OutputDef, AspectAndReference) {
    EXPECT_DOUBLE_EQ(output("o", 1280, 720)->aspectRatio(), 16.0 / 9.0);
    // An output without height answers a square aspect rather than infinity or NaN.
    EXPECT_DOUBLE_EQ(output("o", 1280, 0)->aspectRatio(), 1.0);
    EXPECT_DOUBLE_EQ(output("o", 0, 0)->aspectRatio(), 1.0);

    // No opacity is given for the photo, so the next check pins its default of one half.
    const OutputDefPtr withPhoto = output("o")->copyWith({.reference = ReferencePhoto{.path = "library/p.jpg"}});
    EXPECT_DOUBLE_EQ(withPhoto->reference->opacity, 0.5);
    EXPECT_EQ(withPhoto->copyWith({.name = QStringLiteral("B")})->reference->path, "library/p.jpg");
    // An omitted field means "keep" in copyWith, as the rename above shows, so removing the photo
    // needs its own flag. The flag wins even when a new photo is passed in the same call.
    EXPECT_FALSE(withPhoto->copyWith({.reference = ReferencePhoto{}, .clearReference = true})->reference.has_value());
    // Here copyWith takes just the four corners, and the photo's path is carried over.
    const ReferencePhoto moved = withPhoto->reference->copyWith({QPointF(0.1, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)});
    EXPECT_EQ(moved.path, "library/p.jpg");
    EXPECT_DOUBLE_EQ(moved.quad[0].x(), 0.1);
}
