/*
 * Checks how the model deals with NaN and infinity at two levels. Copy operations drop such a
 * number and keep the old one, while isFinite reports one that is already inside a layer or a
 * scene. The second test therefore cannot plant its bad numbers through those copies: it assigns
 * fields directly or builds records whole with make. Each case there spoils one number in an
 * otherwise good object.
 */
#include "ModelTestSupport.h"

#include "model/AlignmentSnapshot.h"
#include "model/AudioTrack.h"
#include "model/Finite.h"
#include "model/LayerGroup.h"
#include "model/LayerMask.h"
#include "model/MeshWarp.h"
#include "model/Modulation.h"
#include "model/TextPaint.h"

#include <functional>
#include <limits>
#include <string>

using namespace brivon;
using namespace std::chrono_literals;
using brivon::testing::clipOf;
using brivon::testing::colourLayer;
using brivon::testing::sceneWith;

namespace {

// NaN is unequal to everything, itself included, so an EXPECT_EQ with a finite number fails if it
// slips through.
const double undefined = std::numeric_limits<double>::quiet_NaN();
const double infinite = std::numeric_limits<double>::infinity();

}  // namespace

// Every copy operation that takes a number keeps the old value for one that is not finite, and
// still takes the finite changes given with it.
TEST(Finite, CopiesKeepTheOldNumberForOneThatIsNotFinite) {
    // All three kinds are needed: NaN fails every ordering comparison, so a range check can miss
    // it, and one bound alone catches only one infinity.
    for (const double v : {undefined, infinite, -infinite}) {
        // Adds the value to failure messages, which would otherwise not say which round of the
        // loop failed.
        SCOPED_TRACE(v);
        const Vertex vertex{.p = {0.1, 0.2}, .inHandle = QPointF(0.3, 0)};
        // A point is taken or refused as a whole: (v, 0) leaves p at (0.1, 0.2) and not at (0.1,
        // 0). The outgoing handle was unset and stays unset.
        const Vertex copied = vertex.copyWith({.p = QPointF(v, 0), .inHandle = QPointF(0, v), .outHandle = QPointF(v, v)});
        EXPECT_EQ(copied.p, vertex.p);
        EXPECT_EQ(copied.inHandle, vertex.inHandle);
        EXPECT_FALSE(copied.outHandle);

        const MeshWarpPtr mesh = MeshWarp::flat(2, 2);
        // The refusal returns the same MeshWarpPtr, not an equal copy.
        EXPECT_EQ(mesh->withOffset(4, {v, 0}), mesh);

        // Mixes bad and good: the scale of 2 is taken although offset and rotation beside it are
        // refused.
        const ContentTransform content = ContentTransform{}.copyWith({.offset = QPointF(0, v), .scale = 2, .rotation = v});
        EXPECT_EQ(content.offset, QPointF(0, 0));
        EXPECT_EQ(content.scale, 2);
        EXPECT_EQ(content.rotation, 0);

        EXPECT_EQ(StrokeEffect{}.copyWith({.width = v}).width, 6);
        const ShadowEffect shadow = ShadowEffect{}.copyWith({.offset = QPointF(v, 1), .blur = v});
        EXPECT_EQ(shadow.offset, QPointF(8, 8));
        EXPECT_EQ(shadow.blur, 12);
        EXPECT_EQ(GlowEffect{}.copyWith({.radius = v}).radius, 24);
        EXPECT_EQ(BevelEffect{}.copyWith({.depth = v}).depth, 8);

        EXPECT_EQ(LayerMask::make({.feather = 3})->copyWith({.feather = v})->feather, 3);
        // The extra parentheses are needed because the macro would split its arguments at the
        // comma inside the braces.
        EXPECT_EQ((Keyframe{.prop = AnimProp::opacity(), .value = 0.4}.copyWith({.value = v}).value), 0.4);
        const ClipPtr clip = clipOf(0s, 1s)->copyWith({.opacity = v, .speed = v, .volume = v});
        EXPECT_EQ(clip->opacity, 1);
        EXPECT_EQ(clip->speed, 1);
        EXPECT_EQ(clip->volume, 1);
        // Each bound is judged by itself, so max changes while min keeps its 0.
        const Modulation modulation = Modulation{.prop = AnimProp::opacity()}.copyWith({.min = v, .max = 0.5});
        EXPECT_EQ(modulation.min, 0);
        EXPECT_EQ(modulation.max, 0.5);
        const auto text = TextPaint::make({.text = "a"})->copyWith({.size = v, .arc = v});
        EXPECT_EQ(text->size, 0.2);
        EXPECT_EQ(text->arc, 0);
        EXPECT_EQ(colourLayer("l")->copyWith({.opacity = v})->opacity, 1);
        EXPECT_EQ(AudioTrack::make({.id = "t"})->copyWith({.volume = v})->volume, 1);
        EXPECT_EQ(LayerGroup::make({.id = "g"})->copyWith({.opacity = v})->opacity, 1);
        // The finite height of 720 goes with the bad width; the size stays at 1920 by 1080.
        EXPECT_EQ(Scene::defaultScene()->copyWith({.resolution = QSizeF(v, 720)})->resolution(), QSizeF(1920, 1080));
        const ReferencePhoto photo;
        // One bad corner refuses all four, so the quad is not left half moved.
        EXPECT_EQ(photo.copyWith({QPointF(0, 0), QPointF(v, 0), QPointF(1, 1), QPointF(0, 1)}).quad, photo.quad);
    }
}

// The test the scene controller and its callers rely on reaches every number a layer and a scene
// hold.
TEST(Finite, EveryNumberOfALayerAndASceneCounts) {
    using Spoil = std::function<void(QuadMapping&)>;
    // Each entry pairs a label with one change, so a failure names the number that isFinite
    // misses.
    const std::pair<const char*, Spoil> layers[] = {
        {"vertex", [](QuadMapping& l) { l.shape = Shape::quad({{0, 0}, {undefined, 0}, {1, 1}, {0, 1}}); }},
        {"handle", [](QuadMapping& l) {
             // The handle sits inside a vector, which the shape's copyWith takes as given.
             // Vertex::copyWith would have refused it.
             std::vector<Vertex> vertices = l.shape->vertices;
             vertices[2].inHandle = QPointF(0, infinite);
             l.shape = l.shape->copyWith({.vertices = vertices});
         }},
        {"opacity", [](QuadMapping& l) { l.opacity = undefined; }},
        {"content offset", [](QuadMapping& l) { l.content.offset = QPointF(0, -infinite); }},
        {"content scale", [](QuadMapping& l) { l.content.scale = infinite; }},
        {"content rotation", [](QuadMapping& l) { l.content.rotation = undefined; }},
        {"keyframe value", [](QuadMapping& l) { l.keyframes = {Keyframe{.prop = AnimProp::contentX(), .value = infinite}}; }},
        {"mask vertex", [](QuadMapping& l) { l.mask = LayerMask::make({.vertices = {Vertex{.p = {undefined, 0}}}}); }},
        {"mask feather", [](QuadMapping& l) { l.mask = LayerMask::make({.feather = infinite}); }},
        {"effect", [](QuadMapping& l) { l.effects.bevel = BevelEffect{.depth = undefined}; }},
        {"mesh offset", [](QuadMapping& l) {
             // Works on a copy of the mesh, since withOffset would ignore the infinity.
             MeshWarp mesh = *MeshWarp::flat(1, 1);
             mesh.offsets[1] = QPointF(infinite, 0);
             l.mesh = MeshWarp::make(std::move(mesh));
         }},
        {"text paint", [](QuadMapping& l) { l.paint = TextPaint::make({.text = "a", .arc = undefined}); }},
        {"clip speed", [](QuadMapping& l) {
             // Set on a plain record for the same reason: the clip's copyWith would keep the old
             // speed.
             Clip clip = *clipOf(0s, 1s);
             clip.speed = infinite;
             l.clips = {Clip::make(std::move(clip))};
         }},
        {"clip paint", [](QuadMapping& l) { l.clips = {clipOf(0s, 1s)->copyWith({.paint = TextPaint::make({.size = -infinite})})}; }},
        {"modulation", [](QuadMapping& l) { l.modulations = {Modulation{.id = "m", .prop = AnimProp::opacity(), .max = undefined}}; }},
    };
    // The baseline has to be finite, both alone and in a scene. Otherwise the checks below would
    // pass whatever each entry spoils.
    const QuadMappingPtr good = colourLayer("l");
    EXPECT_TRUE(isFinite(*good));
    EXPECT_TRUE(isFinite(*sceneWith({good})));
    for (const auto& [what, spoil] : layers) {
        // A new copy for each entry, so that one bad number does not carry over into the next
        // case.
        QuadMapping layer = *good;
        spoil(layer);
        EXPECT_FALSE(isFinite(layer)) << what;
        // The bad layer comes second, so a scan that stops after the first layer fails here. The
        // layer is moved from, which is why it is checked alone before this.
        EXPECT_FALSE(isFinite(*sceneWith({good, QuadMapping::make(std::move(layer))}))) << what;
    }

    using SpoilScene = std::function<void(Scene&)>;
    const std::pair<const char*, SpoilScene> scenes[] = {
        {"resolution", [](Scene& s) { s.outputs = {OutputDef::make({.id = "out-1", .resolution = QSizeF(infinite, 1)})}; }},
        {"reference photo", [](Scene& s) {
             // The resolution is finite, so only the photo's opacity can make the scene fail.
             s.outputs = {OutputDef::make({.id = "out-1", .resolution = QSizeF(1, 1), .reference = ReferencePhoto{.opacity = undefined}})};
         }},
        {"group opacity", [](Scene& s) { s.groups = {LayerGroup::make({.id = "g", .opacity = undefined})}; }},
        {"track volume", [](Scene& s) { s.audioTracks = {AudioTrack::make({.id = "t", .volume = infinite})}; }},
        {"audio clip volume", [](Scene& s) {
             // The bad volume sits in the clip and not in the track, so the scan has to go one
             // level deeper than in the entry before.
             s.audioTracks = {AudioTrack::make({.id = "t", .clips = {AudioClip::make({.id = "a", .volume = undefined})}})};
         }},
        {"alignment", [](Scene& s) { s.alignments = {AlignmentSnapshot::make({.id = "al", .vertices = {{"l", {QPointF(0, infinite)}}}})}; }},
    };
    for (const auto& [what, spoil] : scenes) {
        Scene scene = *sceneWith({good});
        spoil(scene);
        // Scene::make must take the record as it is: if it replaced the bad number, the scene
        // would count as finite and the case would fail.
        EXPECT_FALSE(isFinite(*Scene::make(std::move(scene)))) << what;
    }
}
