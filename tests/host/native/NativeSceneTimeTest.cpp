/*
 * Checks what a scene gives for a moment in time: keyframed values, clip fades, media positions,
 * and the state that resolve() combines from them for a layer. The later tests cover the geometry,
 * from the homography of a quad to the cells of a warped mesh. Expected values are worked out by
 * hand, and extreme times, speeds and values are mixed in to show that results saturate or stay
 * finite. Project times are in milliseconds unless a name ends in Us.
 */
#include "PointMatchers.h"

#include "native/NativeScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace brivon;
using brivon::testing::nearPoint;

namespace {

constexpr qint64 longest = std::numeric_limits<qint64>::max();

NativeScene sceneOf(const std::string& json) {
    return NativeScene(Json::parse(json), 1280, 720);
}

// Returns a copy of the layer, since the scene it is read from ends with the statement.
NativeLayer keyed(const std::string& keyframes) {
    return sceneOf(R"({"mappings": [{"keyframes": )" + keyframes + "}]}").layers().front();
}

// Corners run around the square, (0, 0), (1, 0), (1, 1), (0, 1); homography() pairs them with a
// quad's points by index.
std::vector<QPointF> unitSquare() {
    return {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
}

}  // namespace

TEST(NativeSceneTime, KeyframesEaseTowardTheNextKey) {
    struct Case {
        const char* easing;
        qint64 t;
        double value;
    };
    // The earlier key's easing governs the stretch up to the next one. Halfway, easeIn gives 0.5²
    // = 0.25 and easeOut 1 - 0.5² = 0.75; a quarter of the way, easeInOut gives 2 × 0.25² = 0.125.
    // Before the first key and after the last their values hold, and the unknown "bounce" runs
    // linearly.
    const Case cases[] = {
        {"easeIn", 500, 0},     {"easeIn", 1000, 0},     {"easeIn", 1500, 0.25}, {"easeIn", 2000, 1},
        {"easeIn", 9000, 1},    {"easeInOut", 1500, 0.5}, {"easeInOut", 1250, 0.125}, {"easeInOut", 1750, 0.875},
        {"easeOut", 1500, 0.75}, {"hold", 1999, 0},      {"linear", 1500, 0.5},  {"bounce", 1250, 0.25},
    };
    for (const Case& c : cases) {
        const NativeLayer layer = keyed(std::string(R"([{"prop": "opacity", "timeMs": 1000, "value": 0, "easing": ")") +
                                        c.easing + R"("}, {"prop": "opacity", "timeMs": 2000, "value": 1}])");
        const std::optional<double> value = layer.animated("opacity", c.t);
        ASSERT_TRUE(value.has_value());
        EXPECT_DOUBLE_EQ(*value, c.value) << c.easing << " at " << c.t;
    }
    // A property without keys has no value at all, so the caller can keep the layer's own.
    EXPECT_FALSE(keyed(R"([{"prop": "opacity", "timeMs": 0, "value": 1}])").animated("contentX", 0).has_value());
}

TEST(NativeSceneTime, KeyframesOfOneTimeLetTheLaterWinFromThatTimeOn) {
    const NativeLayer layer = keyed(R"([{"prop": "contentX", "timeMs": 1000, "value": 3},
                                        {"prop": "contentX", "timeMs": 1000, "value": 4},
                                        {"prop": "contentX", "timeMs": 2000, "value": 8}])");
    // At 1500 the later key of the pair is the start: 4 + (8 - 4) × 0.5 = 6.
    EXPECT_EQ(layer.animated("contentX", 1000), 4);
    EXPECT_EQ(layer.animated("contentX", 999), 3);
    EXPECT_EQ(layer.animated("contentX", 1500), 6);
    // Far-apart keys of extreme values stay finite.
    const NativeLayer far = keyed(R"([{"prop": "p", "timeMs": -9223372036854775808, "value": -1e308},
                                      {"prop": "p", "timeMs": 9223372036854775807, "value": 1e308}])");
    // Both spans overflow if subtracted plainly: the times lie 2^64 - 1 apart, and the values
    // 2e308, beyond the largest double.
    EXPECT_TRUE(std::isfinite(*far.animated("p", 0)));
    EXPECT_EQ(far.animated("p", longest), 1e308);
}

TEST(NativeSceneTime, ClipOpacityFadesInAndOut) {
    // The clip covers 1000 up to but not including 2000. At 1250 it is 250 / 500 into the fade-in;
    // at 1999 there is 1 ms of the 100 ms fade-out left, hence 0.01.
    const NativeClip fades{.startMs = 1000, .lengthMs = 1000, .fadeInMs = 500, .fadeOutMs = 100};
    EXPECT_EQ(fades.opacityAt(999), 0);
    EXPECT_EQ(fades.opacityAt(1000), 0);
    EXPECT_DOUBLE_EQ(fades.opacityAt(1250), 0.5);
    EXPECT_EQ(fades.opacityAt(1600), 1);
    EXPECT_DOUBLE_EQ(fades.opacityAt(1999), 0.01);
    EXPECT_EQ(fades.opacityAt(2000), 0);
    // A clip's opacity is clamped to 0 to 1 here, at the time of use.
    EXPECT_EQ((NativeClip{.lengthMs = 10, .opacity = 1.5}).opacityAt(5), 1);
    EXPECT_EQ((NativeClip{.lengthMs = 10, .opacity = -2}).opacityAt(5), 0);
    // An end beyond the 64-bit range saturates instead of wrapping around.
    const NativeClip endless{.startMs = longest - 10, .lengthMs = 100};
    EXPECT_EQ(endless.endMs(), longest);
    EXPECT_EQ(endless.opacityAt(longest - 1), 1);
    EXPECT_EQ(endless.opacityAt(0), 0);
}

TEST(NativeSceneTime, MediaPositionsTrimSpeedAndLoop) {
    NativeClip clip{.startMs = 1000, .lengthMs = 10000, .trimStartMs = 2000, .speed = 2};
    // 2000 of trim plus 2000 ms elapsed at double speed: 6000. Turning on the loop changes nothing
    // until the media's duration is known.
    EXPECT_EQ(clip.mediaPositionMs(3000), 6000);
    clip.loop = true;
    EXPECT_EQ(clip.mediaPositionMs(3000), 6000);
    clip.mediaDurationMs = 5000;
    // The loop runs from the trim point to the media's end, 5000 - 2000 = 3000 long: 4000 % 3000 =
    // 1000, plus the trim gives 3000.
    EXPECT_EQ(clip.mediaPositionMs(3000), 3000);
    // The remainder takes the dividend's sign: playing backwards runs before the trim point.
    clip.speed = -2;
    // -4000 % 3000 = -1000, which lands 1000 before the trim point of 2000.
    EXPECT_EQ(clip.mediaPositionMs(3000), 1000);
    clip.speed = 0.3333;
    EXPECT_EQ(clip.mediaPositionMs(1001), 2000);

    // Absurd speeds and times give a position within the 64-bit range, never an undefined one.
    const NativeClip fast{.startMs = -longest, .speed = 1e300};
    EXPECT_EQ(fast.mediaPositionMs(longest), longest);
    EXPECT_EQ((NativeClip{.speed = -1e300}).mediaPositionMs(1), std::numeric_limits<qint64>::min());
    const NativeClip looped{.trimStartMs = 7, .speed = 1e300, .loop = true, .mediaDurationMs = 100};
    // The distance travelled overflows a double to infinity, which has no remainder; the position
    // falls back to the trim point.
    EXPECT_EQ(looped.mediaPositionMs(longest), 7);

    // In microseconds a frame of a 30 fps export lands on the source's frame, to the nearest one.
    const NativeClip plain{.startMs = 1000, .lengthMs = 10000, .trimStartMs = 2000};
    EXPECT_EQ(plain.mediaPositionUs(1'033'333), 2'033'333);
    // 33,333 × 0.5 = 16,666.5, rounded up.
    EXPECT_EQ((NativeClip{.speed = 0.5}).mediaPositionUs(33'333), 16'667);
    EXPECT_EQ((NativeClip{.trimStartMs = 1000, .loop = true, .mediaDurationMs = 2000}).mediaPositionUs(1'500'000), 1'500'000);
    EXPECT_EQ(fast.mediaPositionUs(longest), longest);
}

TEST(NativeSceneTime, ResolveFollowsClipsGroupsAndKeyframes) {
    const NativeScene scene = sceneOf(R"({
        "groups": [{"id": "half", "opacity": 0.5}, {"id": "off", "visible": false}],
        "mappings": [
          {"id": "clips", "paint": {"type": "color", "argb": 1}, "opacity": 0.3, "visible": false,
           "clips": [{"startMs": 0, "lengthMs": 1000, "paint": {"type": "color", "argb": 2}},
                     {"startMs": 500, "lengthMs": 1000, "opacity": 0.8,
                      "paint": {"type": "video", "path": "library/v.mp4"}, "trimStartMs": 100},
                     {"startMs": 3000, "lengthMs": 100, "paint": {"type": "none"}}]},
          {"id": "shown", "paint": {"type": "color"}, "opacity": 0.3,
           "clips": [{"startMs": 3000, "lengthMs": 100, "paint": {"type": "color"}, "opacity": 0.5},
                     {"startMs": 4000, "lengthMs": 100, "paint": {"type": "none"}}],
           "keyframes": [{"prop": "opacity", "timeMs": 2000, "value": 0.6}]},
          {"id": "grouped", "paint": {"type": "color"}, "opacity": 0.5, "groupId": "half"},
          {"id": "hidden", "paint": {"type": "color"}, "groupId": "off"},
          {"id": "lost", "paint": {"type": "color"}, "opacity": 0.4, "groupId": "nowhere"},
          {"id": "clear", "paint": {"type": "color"}, "opacity": 0}]})");
    const auto at = [&scene](const char* id, qint64 t) { return scene.resolve(*scene.layer(id), t); };

    // Overlapping clips: the later one in the list; a hidden layer shows while a clip is active.
    const auto second = at("clips", 700);
    // Both clips are active at 700. The later one's 0.8 is used alone: the layer's own 0.3 does
    // not multiply it.
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->paint.type, "video");
    EXPECT_DOUBLE_EQ(second->opacity, 0.8);
    // 200 ms into the clip plus 100 ms of trim, in microseconds. A colour paint, as checked next,
    // has no media position.
    EXPECT_EQ(second->mediaUs, 300'000);
    const auto first = at("clips", 300);
    EXPECT_EQ(first->paint.argb, 2u);
    EXPECT_FALSE(first->mediaUs.has_value());
    // The second clip ended at 1500, exclusive, and outside its clips this layer is hidden again.
    EXPECT_FALSE(at("clips", 1500).has_value());
    EXPECT_FALSE(at("clips", 3050).has_value());

    // Outside its clips a layer shows its own paint and opacity; within one the clip's opacity
    // times the keyframed one; a "none" clip hides it.
    EXPECT_DOUBLE_EQ(at("shown", 0)->opacity, 0.6);
    EXPECT_DOUBLE_EQ(at("shown", 3050)->opacity, 0.3);
    EXPECT_FALSE(at("shown", 4050).has_value());
    // The group's opacity multiplies the layer's, 0.5 × 0.5; a group id that matches no group
    // leaves the layer's opacity alone.
    EXPECT_DOUBLE_EQ(at("grouped", 0)->opacity, 0.25);
    EXPECT_FALSE(at("hidden", 0).has_value());
    EXPECT_DOUBLE_EQ(at("lost", 0)->opacity, 0.4);
    // A fully transparent layer resolves to nothing, just like a hidden one.
    EXPECT_FALSE(at("clear", 0).has_value());
}

TEST(NativeSceneTime, ResolveAnimatesVerticesContentAndOnlyTheEffectsThatAreOn) {
    const NativeScene scene = sceneOf(R"({"mappings": [
        {"paint": {"type": "color"}, "shape": {"vertices": [[0, 0], [1, 0], [1, 1], [0, 1]]},
         "effects": {"glow": {"radius": 10}, "shadow": {}},
         "keyframes": [{"prop": "c0x", "timeMs": 0, "value": 0.25}, {"prop": "c3y", "timeMs": 0, "value": 0.75},
                       {"prop": "contentScale", "timeMs": 0, "value": 2}, {"prop": "contentRotation", "timeMs": 0, "value": 45},
                       {"prop": "strokeWidth", "timeMs": 0, "value": 9}, {"prop": "glowRadius", "timeMs": 0, "value": 3},
                       {"prop": "shadowX", "timeMs": 0, "value": -4}, {"prop": "bevelDepth", "timeMs": 0, "value": 5}]}]})");
    // The layer turns on glow and shadow only. The keys for strokeWidth and bevelDepth must
    // therefore leave those effects at 0, while glowRadius and shadowX replace their values;
    // shadowDy has no key and keeps the default 8.
    const NativeResolved r = *scene.resolve(scene.layers().front(), 100);
    EXPECT_TRUE(nearPoint(r.vertices[0].p, {0.25, 0}));
    EXPECT_TRUE(nearPoint(r.vertices[3].p, {0, 0.75}));
    EXPECT_TRUE(nearPoint(r.vertices[2].p, {1, 1}));
    EXPECT_EQ(r.content.scale, 2);
    EXPECT_EQ(r.content.rotation, 45);
    EXPECT_EQ(r.content.x, 0);
    EXPECT_EQ(r.effects.strokeWidth, 0);
    EXPECT_EQ(r.effects.glowRadius, 3);
    EXPECT_EQ(r.effects.shadowDx, -4);
    EXPECT_EQ(r.effects.shadowDy, 8);
    EXPECT_EQ(r.effects.bevelDepth, 0);
}

TEST(NativeSceneTime, HomographyMapsTheUnitSquareOntoAnyQuad) {
    const std::optional<NativeScene::Homography> identity = NativeScene::homography(unitSquare());
    ASSERT_TRUE(identity.has_value());
    // Compared exactly: the unit square must give the identity without rounding error.
    EXPECT_EQ(*identity, (NativeScene::Homography{1, 0, 0, 0, 1, 0, 0, 0}));

    const std::vector<std::vector<QPointF>> quads = {
        {{0.1, 0.2}, {0.9, 0.1}, {0.8, 0.95}, {0.05, 0.7}},
        {{0.3, 0.3}, {0.7, 0.3}, {0.9, 0.9}, {0.1, 0.9}},
        {{0.2, 0.1}, {0.6, 0.1}, {0.7, 0.5}, {0.3, 0.5}},
    };
    for (const auto& quad : quads) {
        const auto h = NativeScene::homography(quad);
        ASSERT_TRUE(h.has_value());
        const std::vector<QPointF> unit = unitSquare();
        for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(nearPoint(NativeScene::apply(*h, unit[i]), quad[i], 1e-12));
    }

    // p1, p2 and p3 on one line while the quad is no parallelogram; points that are not finite.
    EXPECT_FALSE(NativeScene::homography({{0, 0}, {1, 0}, {0.5, 0.5}, {0, 1}}).has_value());
    // Almost on one line is refused too, so the check needs a tolerance and not a comparison with
    // zero.
    EXPECT_FALSE(NativeScene::homography({{0, 0}, {1, 0}, {0.5, 0.5}, {0, 1 + 1e-14}}).has_value());
    EXPECT_FALSE(NativeScene::homography({{0, 0}, {1, 0}, {NAN, 1}, {0, 1}}).has_value());
    EXPECT_FALSE(NativeScene::homography({{0, 0}, {1, 0}, {1, 1}}).has_value());
}

TEST(NativeSceneTime, MeshCellsSplitEachCellAndLeaveNothingNotFinite) {
    struct Case {
        int cols;
        int rows;
        std::size_t cells;
    };
    // Coarse meshes are split more finely: 3 × 3 gives 9 × 16 cells, 5 × 5 gives 25 × 4, and 12 ×
    // 1 is not split at all.
    for (const Case& c : {Case{3, 3, 144}, Case{5, 5, 100}, Case{12, 1, 12}, Case{1, 1, 16}}) {
        const NativeMesh mesh = *NativeMesh::parse(Json{{"cols", c.cols}, {"rows", c.rows}});
        EXPECT_EQ(mesh.subCells(unitSquare()).size(), c.cells) << c.cols << " × " << c.rows;
    }

    NativeMesh mesh = *NativeMesh::parse(Json{{"cols", 2}, {"rows", 1}});
    // Offsets run row by row, so index 1 is the middle point of the top row.
    mesh.offsets[1] = QPointF(0.1, -0.05);
    // Exactly the stored offset at a grid point, and the warp follows it.
    EXPECT_TRUE(nearPoint(mesh.offsetAt(1, 0), {0.1, -0.05}));
    const std::vector<MeshCell> cells = mesh.subCells(unitSquare());
    ASSERT_EQ(cells.size(), 32u);
    // The 32 cells lie in 4 rows of 8. Cell 3 ends at x = 4/8, the moved grid point, so its top
    // right corner is 0.5 + 0.1 = 0.6; cell 9 is the second in the second row.
    EXPECT_TRUE(nearPoint(cells[3].points[1], {0.6, -0.05}));
    EXPECT_TRUE(nearPoint(cells[9].rect.topLeft(), {1.0 / 8, 1.0 / 4}));
    EXPECT_NEAR(cells[9].rect.width(), 1.0 / 8, 1e-12);

    // A quad without a homography yields no cells.
    EXPECT_TRUE(mesh.subCells({{0, 0}, {1, 0}, {0.5, 0.5}, {0, 1}}).empty());
    // A bow tie puts the vanishing line across the square: its cells there are left out.
    const std::vector<MeshCell> bowTie = mesh.subCells({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    for (const MeshCell& cell : bowTie)
        for (const QPointF& p : cell.points) EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));
    NativeMesh broken = mesh;
    // Five offsets instead of six: a list of the wrong length gives no cells instead of being read
    // past its end.
    broken.offsets.pop_back();
    EXPECT_TRUE(broken.subCells(unitSquare()).empty());
}
