/*
 * Drives the scene controller through opacity, content, vertex, mesh and keyframe edits and
 * compares the edited layer with worked-out values. Tests load a scene, keep the scene pointers
 * reached between edits and hand them to expectHistory, so an edit with no scene of its own in
 * that list has merged into a neighbouring undo step. Recording mode, the playhead and the
 * existing keyframes decide where a value lands, so they are set before the edit. The clock is
 * moved by hand, which fixes the time between edits.
 */
#include "EditorTestSupport.h"

#include <cmath>
#include <numbers>

using namespace brivon;
using namespace brivon::testing;
using namespace std::chrono_literals;

namespace {

Keyframe key(const AnimProp& prop, Duration time, double value, Interpolation easing = Interpolation::linear) {
    return {.prop = prop, .time = time, .value = value, .easing = easing};
}

class ValueOperations : public EditorFixture {
protected:
    void SetUp() override { loadLayers({colourLayer("cor-1")}); }

    void at(Duration time) { playback().seek(time); }
    std::vector<Keyframe> keyframes() { return layer("cor-1")->keyframes; }
    // Builds the layer anew instead of editing the current one, so nothing an earlier case did to
    // it is carried over.
    void withKeyframes(std::vector<Keyframe> keyframes) {
        loadLayers({colourLayer("cor-1")->copyWith({.keyframes = std::move(keyframes)})});
    }
};

// Position counts, so the order of the keyframes is checked along with their content. A size
// mismatch leaves this helper at once, which keeps the loop from reading past the shorter list;
// the calling test carries on.
void expectKeyframes(const std::vector<Keyframe>& actual, const std::vector<Keyframe>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].prop.name(), expected[i].prop.name()) << "keyframe " << i;
        EXPECT_EQ(actual[i].time, expected[i].time) << "keyframe " << i;
        EXPECT_DOUBLE_EQ(actual[i].value, expected[i].value) << "keyframe " << i;
        EXPECT_EQ(actual[i].easing, expected[i].easing) << "keyframe " << i;
    }
}

}  // namespace

TEST_F(ValueOperations, ValuesBecomeKeyframesWhileRecordingOrAnimated) {
    struct Case {
        const char* what;
        bool recording;
        std::vector<Keyframe> existing;
        Duration playhead;
        double baseAfter;
        std::vector<Keyframe> keyframesAfter;
    };
    // The edit asks for 1.4, so 1.0 is expected wherever it lands. At 1015 ms the opacity keyframe
    // at 1 s is near enough to be changed in place; at 3 s it is too far off and a second one
    // joins it. In the last case a keyframe sits exactly at the playhead, but for contentX, so
    // opacity counts as not animated and the base takes the value.
    const Case cases[] = {
        {"not recording, not animated: the base value, clamped", false, {}, 2s, 1.0, {}},
        {"recording: a linear keyframe at the playhead, clamped", true, {}, 2s, 1.0, {key(AnimProp::opacity(), 2s, 1.0)}},
        {"animated: the keyframe 15 ms away takes the value and keeps its time and easing",
         false,
         {key(AnimProp::opacity(), 1s, 0.2, Interpolation::easeIn)},
         1015ms,
         1.0,
         {key(AnimProp::opacity(), 1s, 1.0, Interpolation::easeIn)}},
        {"animated elsewhere: a new keyframe", false, {key(AnimProp::opacity(), 1s, 0.2)}, 3s, 1.0,
         {key(AnimProp::opacity(), 1s, 0.2), key(AnimProp::opacity(), 3s, 1.0)}},
        {"another property's keyframes do not count", false, {key(AnimProp::contentX(), 1s, 0.2)}, 1s, 1.0,
         {key(AnimProp::contentX(), 1s, 0.2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        loadLayers({colourLayer("cor-1")->copyWith({.opacity = 1.0, .keyframes = c.existing})});
        setRecording(c.recording);
        at(c.playhead);
        const ScenePtr before = scene();
        controller().setOpacity("cor-1", 1.4);
        EXPECT_DOUBLE_EQ(layer("cor-1")->opacity, c.baseAfter);
        expectKeyframes(keyframes(), c.keyframesAfter);
        expectHistory({before, scene()});
    }
}

TEST_F(ValueOperations, ValueEditsMergePerLayerAndPropertyList) {
    const ScenePtr start = scene();
    controller().setOpacity("cor-1", 0.9);
    // The edits are all 100 ms apart, so the property list and not the time separates the undo
    // steps. The opacity pair becomes one step ending at 0.8, and undo does not stop at 0.9.
    clock->advance(100ms);
    controller().setOpacity("cor-1", 0.8);
    const ScenePtr opacityDone = scene();
    clock->advance(100ms);
    controller().setValues("cor-1", {{AnimProp::contentX(), 0.1}, {AnimProp::contentY(), 0.2}});
    const ScenePtr pairDone = scene();
    clock->advance(100ms);
    controller().setValues("cor-1", {{AnimProp::contentY(), 0.3}, {AnimProp::contentX(), 0.4}});
    EXPECT_EQ(layer("cor-1")->content.offset, QPointF(0.4, 0.3));
    // The same properties in another order are another gesture.
    expectHistory({start, opacityDone, pairDone, scene()});
}

TEST_F(ValueOperations, MovingVerticesAndLayers) {
    struct Case {
        const char* what;
        std::function<void(SceneNotifier&)> edit;
        std::vector<QPointF> corners;
    };
    // The layer starts as the square from 0.2 to 0.8. moveCornerBy would take vertex 1 to 0.8 +
    // 0.9 = 1.7 and is cut to 1.5, while translate keeps the 1.7. Nudges are given in output
    // pixels, divided by 1920 across and 1080 down; without an index, or with index 4 on this
    // quad, all four vertices move.
    const Case cases[] = {
        {"moveCornerBy stops at 1.5", [](SceneNotifier& s) { s.moveCornerBy("cor-1", 1, {0.9, 0}); },
         {{0.2, 0.2}, {1.5, 0.2}, {0.8, 0.8}, {0.2, 0.8}}},
        {"translate does not clamp", [](SceneNotifier& s) { s.translate("cor-1", {0.9, -0.9}); },
         {{1.1, -0.7}, {1.7, -0.7}, {1.7, -0.1}, {1.1, -0.1}}},
        {"nudge by a pixel of 1920", [](SceneNotifier& s) { s.nudge("cor-1", std::nullopt, {1, 0}); },
         {{0.2 + 1 / 1920.0, 0.2}, {0.8 + 1 / 1920.0, 0.2}, {0.8 + 1 / 1920.0, 0.8}, {0.2 + 1 / 1920.0, 0.8}}},
        {"nudge one vertex by ten pixels of 1080", [](SceneNotifier& s) { s.nudge("cor-1", 2, {0, 10}); },
         {{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8 + 10 / 1080.0}, {0.2, 0.8}}},
        {"nudge with a vertex past the last moves the layer", [](SceneNotifier& s) { s.nudge("cor-1", 4, {1, 0}); },
         {{0.2 + 1 / 1920.0, 0.2}, {0.8 + 1 / 1920.0, 0.2}, {0.8 + 1 / 1920.0, 0.8}, {0.2 + 1 / 1920.0, 0.8}}},
        {"moveCorner", [](SceneNotifier& s) { s.moveCorner("cor-1", 3, {0.1, 0.95}); },
         {{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.1, 0.95}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        loadLayers({colourLayer("cor-1")});
        const ScenePtr before = scene();
        c.edit(controller());
        EXPECT_TRUE(nearPoints(layer("cor-1")->corners(), c.corners));
        expectHistory({before, scene()});
    }
}

// A triangle has vertices 0 to 2, so indexes 3 and 7 name nothing and must leave neither an extra
// vertex nor a keyframe behind.
TEST_F(ValueOperations, VerticesAShapeDoesNotHaveAreNeverWritten) {
    loadLayers({colourLayer("tri-1", "out-1", triangle())});
    for (bool recording : {false, true}) {
        SCOPED_TRACE(recording ? "recording" : "not recording");
        setRecording(recording);
        // A reset to the default quad on a triangle.
        controller().applyShape("tri-1", Shape::quad(QuadMapping::defaultCorners()));
        controller().toggleKeyframe("tri-1", AnimProp::vertexX(3));
        controller().moveCornerBy("tri-1", 3, {0.1, 0.1});
        controller().setValue("tri-1", AnimProp::vertexY(7), 0.5);
        const QuadMappingPtr now = layer("tri-1");
        EXPECT_EQ(now->shape->vertices.size(), 3u);
        for (const Keyframe& k : now->keyframes) EXPECT_LT(k.prop.vertexIndex(), 3) << k.prop.name().toStdString();
        // While recording, values turn into keyframes, so the corners are compared in the other
        // pass only. There the triangle has taken the default quad's first three corners, and the
        // fourth, (0.2, 0.8), is dropped.
        if (!recording) {
            EXPECT_TRUE(nearPoints(now->corners(), {{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}}));
        }
    }
    EXPECT_TRUE(analytics->events.empty()) << "no keyframe.add for a missing vertex";
}

TEST_F(ValueOperations, RotationKeepsThePixelShapeAndCurvesReplaceTheOutline) {
    controller().rotateShape("cor-1", std::numbers::pi / 2);
    // The 0.6 × 0.6 square of a 16:9 output is 1152 × 648 pixels; a quarter turn swaps the sides.
    const QRectF bounds = layer("cor-1")->shape->bounds();
    // Each side is scaled by its own output length. A quarter turn in normalised units would leave
    // 0.6 × 0.6 as it was and so distort the layer on the output.
    EXPECT_NEAR(bounds.width() * 1920, 648, 1e-6);
    EXPECT_NEAR(bounds.height() * 1080, 1152, 1e-6);
    EXPECT_TRUE(nearPoint(bounds.center(), QPointF(0.5, 0.5)));
    EXPECT_EQ(layer("cor-1")->shape->kind, ShapeKind::quad);

    std::vector<Vertex> vertices = Shape::quad(QuadMapping::defaultCorners())->vertices;
    vertices[0].outHandle = QPointF(0.1, 0);
    loadLayers({colourLayer("cor-1", "out-1", Shape::make({.kind = ShapeKind::quad, .vertices = vertices}))
                    ->copyWith({.keyframes = std::vector<Keyframe>{key(AnimProp::vertexX(0), 1s, 0.3)}})});
    const ScenePtr before = scene();
    controller().rotateShape("cor-1", 0.1);
    clock->advance(200ms);
    controller().rotateShape("cor-1", 0.1);
    EXPECT_EQ(keyframes().size(), 1u) << "a curved outline is replaced, keyframes untouched";
    // The two turns add up to 0.2 radians in one step. Turning (0.1, 0) in pixels and going back
    // to normalised units gives about (0.098, 0.0353); the 16 / 9 on y comes from the output being
    // wider than high.
    EXPECT_TRUE(nearPoint(*layer("cor-1")->shape->vertices[0].outHandle,
                          QPointF(0.1 * std::cos(0.2), 0.1 * std::sin(0.2) * 16 / 9), 1e-9));
    expectHistory({before, scene()});
}

TEST_F(ValueOperations, InsertingAndRemovingVertices) {
    const std::vector<Keyframe> animated = {key(AnimProp::opacity(), 1s, 0.5), key(AnimProp::vertexX(0), 1s, 0.4)};
    loadLayers({colourLayer("cor-1"), colourLayer("tri-2", "out-1", triangle())->copyWith({.keyframes = animated}),
                colourLayer("ell-3", "out-1", Shape::ellipse(QuadMapping::defaultCorners()))});
    const ScenePtr before = scene();
    // Four edits that must change nothing: the quad and the ellipse take no new vertex, the
    // triangle cannot go down to two, and it has no edge 5.
    controller().insertVertex("cor-1", 0, {0.5, 0.1});
    controller().insertVertex("ell-3", 0, {0.5, 0.1});
    controller().removeVertex("tri-2", 0);
    controller().insertVertex("tri-2", 5, {0.5, 0.1});
    EXPECT_EQ(scene(), before);

    controller().insertVertex("tri-2", 0, {0.7, 0.4});
    const ScenePtr inserted = scene();
    const QuadMappingPtr polygon = layer("tri-2");
    EXPECT_EQ(polygon->shape->kind, ShapeKind::polygon);
    EXPECT_TRUE(nearPoints(polygon->corners(), {{0.5, 0.2}, {0.7, 0.4}, {0.8, 0.8}, {0.2, 0.8}}));
    // The vertexX keyframe goes when the vertex list changes, even though vertex 0 keeps its index
    // and place; the opacity keyframe does not depend on the outline and stays.
    expectKeyframes(polygon->keyframes, {key(AnimProp::opacity(), 1s, 0.5)});

    controller().removeVertex("tri-2", 2);
    EXPECT_TRUE(nearPoints(layer("tri-2")->corners(), {{0.5, 0.2}, {0.7, 0.4}, {0.2, 0.8}}));
    EXPECT_EQ(layer("tri-2")->shape->kind, ShapeKind::polygon);
    expectHistory({before, inserted, scene()});
}

TEST_F(ValueOperations, MeshPointsMoveWithinTheirLimits) {
    // Three columns and three rows of cells have 4 × 4 = 16 points, which makes 0, 3, 12 and 15
    // the corners and 5 an inner point.
    std::vector<QPointF> offsets(16);
    offsets[5] = QPointF(0.9, -0.9);
    loadLayers({colourLayer("cor-1")->copyWith({.mesh = MeshWarp::make({.cols = 3, .rows = 3, .offsets = offsets})})});
    const ScenePtr before = scene();
    for (int corner : {0, 3, 12, 15, -1, 16}) controller().moveMeshPointBy("cor-1", corner, {0.1, 0.1});
    EXPECT_EQ(scene(), before) << "corners and points outside the grid stay";

    // From (0.9, -0.9) the first move would reach (1.2, -1.2) and stops at the limit, so the
    // second has nowhere left to go. Both share a step, while point 1 gets its own although no
    // time passes before it.
    controller().moveMeshPointBy("cor-1", 5, {0.3, -0.3});
    clock->advance(100ms);
    controller().moveMeshPointBy("cor-1", 5, {0.3, -0.3});
    EXPECT_EQ(layer("cor-1")->mesh->offsets[5], QPointF(1.0, -1.0));
    const ScenePtr inner = scene();
    controller().moveMeshPointBy("cor-1", 1, {0.05, 0});  // a border point is not fixed
    EXPECT_TRUE(nearPoint(layer("cor-1")->mesh->offsets[1], QPointF(0.05, 0)));
    expectHistory({before, inner, scene()});
}

TEST_F(ValueOperations, TogglingKeyframes) {
    at(2s);
    const ScenePtr before = scene();
    controller().toggleKeyframe("cor-1", AnimProp::contentScale());
    expectKeyframes(keyframes(), {key(AnimProp::contentScale(), 2s, 1.0)});
    const ScenePtr added = scene();
    // 10 ms past the keyframe still counts as being on it, so this toggle removes it instead of
    // adding another. The toggles stay separate steps, and only the adding one is reported.
    at(2010ms);
    controller().toggleKeyframe("cor-1", AnimProp::contentScale());
    EXPECT_TRUE(keyframes().empty());
    ASSERT_EQ(analytics->events.size(), 1u);
    EXPECT_EQ(analytics->events[0].name, "keyframe.add");
    EXPECT_EQ(analytics->events[0].properties, (QVariantMap{{"prop", "contentScale"}}));
    expectHistory({before, added, scene()});
}

TEST_F(ValueOperations, ClearingKeepsTheValueAtThePlayhead) {
    withKeyframes({key(AnimProp::opacity(), 0s, 0.0), key(AnimProp::contentX(), 0s, 0.0), key(AnimProp::opacity(), 2s, 1.0),
                   key(AnimProp::contentX(), 2s, 0.4)});
    at(1s);
    const ScenePtr before = scene();
    controller().clearKeyframes("cor-1", AnimProp::opacity());
    // Halfway between its keyframes opacity is 0.5, which becomes the base value so that the
    // picture does not jump. The base offset is also expected at 0.2, contentX's value at 1 s,
    // although that property keeps its keyframes.
    EXPECT_DOUBLE_EQ(layer("cor-1")->opacity, 0.5);
    EXPECT_DOUBLE_EQ(layer("cor-1")->content.offset.x(), 0.2);
    expectKeyframes(keyframes(), {key(AnimProp::contentX(), 0s, 0.0), key(AnimProp::contentX(), 2s, 0.4)});
    expectHistory({before, scene()});
}

TEST_F(ValueOperations, MovingKeyframes) {
    const std::vector<Keyframe> start = {key(AnimProp::opacity(), 1s, 0.1), key(AnimProp::contentX(), 1005ms, 0.2),
                                         key(AnimProp::opacity(), 3s, 0.3)};
    struct Case {
        const char* what;
        Duration from, to;
        std::vector<Keyframe> after;  // empty: unchanged and no step
    };
    // The contentX keyframe, 5 ms after the opacity one, belongs to the same moment and moves with
    // it. Both land exactly on the target, so the 5 ms are lost, and -500 ms is raised to 0. 2990
    // ms counts as taken because of the keyframe at 3 s. After a move past 3 s the list is in time
    // order again.
    const Case cases[] = {
        {"within 20 ms of itself", 1s, 1010ms, {}},
        {"onto a time that is taken", 1s, 2990ms, {}},
        {"from a time without keyframes", 2s, 4s, {}},
        {"below zero", 1s, -500ms,
         {key(AnimProp::opacity(), 0s, 0.1), key(AnimProp::contentX(), 0s, 0.2), key(AnimProp::opacity(), 3s, 0.3)}},
        {"past another time", 1s, 4s,
         {key(AnimProp::opacity(), 3s, 0.3), key(AnimProp::opacity(), 4s, 0.1), key(AnimProp::contentX(), 4s, 0.2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        withKeyframes(start);
        controller().moveKeyframes("cor-1", c.from, c.to);
        expectKeyframes(keyframes(), c.after.empty() ? start : c.after);
        EXPECT_EQ(history().canUndo, !c.after.empty());
    }

    withKeyframes(start);
    const ScenePtr before = scene();
    controller().moveKeyframes("cor-1", 1s, 1500ms);
    clock->advance(100ms);
    // Starts where the previous move ended, or it would find no keyframes. The two merge although
    // their times differ, so one undo goes back to 1 s.
    controller().moveKeyframes("cor-1", 1500ms, 2s);
    EXPECT_EQ(keyframes()[0].time, 2s);
    expectHistory({before, scene()});
}

TEST_F(ValueOperations, RemovingAndEasingKeyframesAtATime) {
    withKeyframes({key(AnimProp::opacity(), 1s, 0.1), key(AnimProp::contentX(), 1010ms, 0.2), key(AnimProp::opacity(), 3s, 0.3)});
    const ScenePtr before = scene();
    controller().setKeyframeEasing("cor-1", 1s, Interpolation::hold);
    EXPECT_EQ(keyframes()[0].easing, Interpolation::hold);
    EXPECT_EQ(keyframes()[1].easing, Interpolation::hold);
    EXPECT_EQ(keyframes()[2].easing, Interpolation::linear);
    const ScenePtr eased = scene();
    controller().setKeyframeEasing("cor-1", 2s, Interpolation::easeIn);  // nothing there: still a step
    const ScenePtr unchanged = scene();
    // The keyframes at 1 s and 1010 ms are 10 and 20 ms away and both go, so a distance of exactly
    // 20 ms still counts as the same time.
    controller().removeKeyframes("cor-1", 990ms);
    expectKeyframes(keyframes(), {key(AnimProp::opacity(), 3s, 0.3)});
    expectHistory({before, eased, unchanged, scene()});
}
