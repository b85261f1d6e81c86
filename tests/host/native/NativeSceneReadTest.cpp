/*
 * Pins down how scene JSON becomes layers, groups, paints, clips, effects and meshes, above all
 * when values are missing or of the wrong type. Small JSON texts go through sceneOf or layerOf,
 * and the fields read are compared with what is expected. Bad input does not throw in these cases:
 * a field falls back to its default, a point is passed over, or a whole list is dropped, depending
 * on where the fault lies. Nothing is rendered and no time is involved.
 */
#include "PointMatchers.h"

#include "native/NativeScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace brivon;
using brivon::testing::nearPoint;

namespace {

NativeScene sceneOf(const char* json) {
    return NativeScene(Json::parse(json), 1920, 1080);
}

// The one layer of a scene whose "mappings" hold the given layer object.
NativeLayer layerOf(const std::string& layerJson) {
    const NativeScene scene = sceneOf(("{\"mappings\": [" + layerJson + "]}").c_str());
    // EXPECT rather than ASSERT, because an ASSERT can't be used in a function that returns a
    // value. The default layer below keeps a failed read from calling front() on an empty list.
    EXPECT_EQ(scene.layers().size(), 1u) << layerJson;
    return scene.layers().empty() ? NativeLayer{} : scene.layers().front();
}

}  // namespace

TEST(NativeSceneRead, ListsOfMapsAreTakenWholeOrNotAtAll) {
    // The stray 7 costs the valid layer "a" its place as well. The next lines give a scene without
    // mappings, groups that are an object instead of a list, and a root that is no object: all
    // read as empty.
    EXPECT_TRUE(sceneOf(R"({"mappings": [{"id": "a"}, 7]})").layers().empty());
    EXPECT_TRUE(sceneOf(R"({"groups": [{"id": "g"}]})").layers().empty());
    EXPECT_TRUE(sceneOf(R"({"groups": {"id": "g"}})").groups().isEmpty());
    EXPECT_TRUE(NativeScene(Json::parse("[1, 2]"), 1, 1).layers().empty());

    // Covers repeated and missing ids along with lists that have one bad entry. Layers keep their
    // order in the list, whichever output they name.
    const NativeScene scene = sceneOf(R"({
        "groups": [{"id": "g", "opacity": 0.2}, {"id": "g", "visible": false}, {"opacity": 0.7}],
        "outputs": [{"id": "out-1"}, {"id": "out-2"}],
        "mappings": [{"id": "a", "output": "out-2", "modulations": [{"target": "opacity"}]},
                     {"id": "b", "output": "out-1", "clips": [{"startMs": 5}, "clip"], "keyframes": [{"prop": "x"}]}]})");
    EXPECT_EQ(scene.width(), 1920);
    ASSERT_EQ(scene.layers().size(), 2u);
    EXPECT_EQ(scene.layers()[0].id, "a");
    EXPECT_EQ(scene.layers()[1].id, "b");
    // The string beside the clip object empties the list, while the keyframe, though it lacks a
    // time and value, is a map and is kept.
    EXPECT_TRUE(scene.layers()[1].clips.empty());
    EXPECT_EQ(scene.layers()[1].keyframes.size(), 1u);
    ASSERT_EQ(scene.groups().size(), 2);
    EXPECT_FALSE(scene.groups()["g"].visible);
    // The second "g" replaces the first entirely: its opacity is the default 1, not the 0.2 of the
    // earlier entry.
    EXPECT_EQ(scene.groups()["g"].opacity, 1);
    // A group without an id is filed under the empty string.
    EXPECT_EQ(scene.groups()[""].opacity, 0.7);
}

TEST(NativeSceneRead, OutlinesFromShapesLegacyCornersAndMixedVertexLists) {
    struct Case {
        const char* layer;
        QString kind;
        std::vector<QPointF> points;
    };
    // A shape that is an object with vertices takes precedence over "corners"; a shape that is a
    // plain string is ignored, kind included, and the corners are used as a quad. Unlike the
    // legacy list, "vertices" passes over a bad entry of any type shown here: in the last case the
    // short pair, the string, the map without y and the pair holding true go, and the other two
    // points stay.
    const Case cases[] = {
        {R"({"shape": {"kind": "ellipse", "vertices": [[0.1, 0.1], [0.9, 0.1], [0.9, 0.9], [0.1, 0.9]]}})",
         "ellipse", {{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}}},
        {R"({"shape": "ellipse", "corners": [[0, 0], [1, 0], [1, 1]]})", "quad", {{0, 0}, {1, 0}, {1, 1}}},
        {R"({"shape": {"vertices": [[0.5, 0.5]]}, "corners": [[0, 0], [1, 0]]})", "quad", {{0.5, 0.5}}},
        {R"({})", "quad", {}},
        // One corner of another type spoils the legacy list; a short corner is passed over.
        {R"({"corners": [[0, 0], "1,0", [1, 1]]})", "quad", {}},
        {R"({"corners": [[0, 0], [1], [1, 1, 7]]})", "quad", {{0, 0}, {1, 1}}},
        {R"({"shape": {"kind": 3, "vertices": [[0.5], {"x": 0.2, "y": 0.3}, "x", {"x": 1}, [0.4, 0.6, 9], [0.1, true]]}})",
         "quad", {{0.2, 0.3}, {0.4, 0.6}}},
    };
    for (const Case& c : cases) {
        const NativeLayer layer = layerOf(c.layer);
        EXPECT_EQ(layer.kind, c.kind) << c.layer;
        std::vector<QPointF> points;
        for (const NativeVertex& v : layer.vertices) points.push_back(v.p);
        EXPECT_TRUE(brivon::testing::nearPoints(points, c.points)) << c.layer;
    }

    // A handle needs both coordinates: "out" with one number counts as absent without costing the
    // vertex its place. Vertices written as plain pairs have no handles.
    const NativeLayer handles =
        layerOf(R"({"shape": {"vertices": [{"x": 0.2, "y": 0.3, "in": [0.01, 0], "out": [0]}, [0.4, 0.6]]}})");
    ASSERT_EQ(handles.vertices.size(), 2u);
    ASSERT_TRUE(handles.vertices[0].inH.has_value());
    EXPECT_TRUE(nearPoint(*handles.vertices[0].inH, {0.01, 0}));
    EXPECT_FALSE(handles.vertices[0].outH.has_value());
    EXPECT_FALSE(handles.vertices[1].inH.has_value());
}

TEST(NativeSceneRead, PaintsTakeTheirPathTextAndColourBits) {
    const auto paintOf = [](const char* paint) { return layerOf(std::string(R"({"paint": )") + paint + "}").paint; };

    EXPECT_EQ(layerOf("{}").paint.type, "none");
    EXPECT_EQ(paintOf(R"({"argb": 5})").type, "none");
    EXPECT_EQ(paintOf(R"({"type": "asset_video", "asset": "assets/a.mp4"})").path, "assets/a.mp4");
    // "path" wins over "asset" when it is a string; the number 4 in the next case counts as
    // missing, so the asset is taken.
    EXPECT_EQ(paintOf(R"({"type": "video", "asset": "assets/a.mp4", "path": "library/b.mp4"})").path, "library/b.mp4");
    EXPECT_EQ(paintOf(R"({"type": "image", "path": 4, "asset": "assets/c.png"})").path, "assets/c.png");
    // The text part exists for the type "text" alone, and then even without any text fields,
    // filled with defaults.
    EXPECT_FALSE(paintOf(R"({"type": "color", "text": "hi"})").text.has_value());

    const NativePaint text = paintOf(R"({"type": "text"})");
    ASSERT_TRUE(text.text.has_value());
    EXPECT_EQ(text.text->text, "");
    EXPECT_EQ(text.text->size, 0.12);
    EXPECT_EQ(text.text->align, "center");
    EXPECT_FALSE(text.text->bold || text.text->italic || text.text->font.has_value());
    EXPECT_EQ(text.text->arc, 0);

    struct Colour {
        const char* argb;
        quint32 expected;
    };
    // A whole number within the signed 64-bit range gives its low 32 bits: 4294967301 is 2^32 + 5
    // and yields 5, and -1 yields all ones. Fractions, strings and larger numbers give 0;
    // 18446744073709551615 is therefore rejected, not cut down, since its low bits would be
    // 0xFFFFFFFF.
    const Colour colours[] = {
        {"4294967295", 0xFFFFFFFF}, {"4294967301", 5},         {"-1", 0xFFFFFFFF},
        {"4278190080.0", 0xFF000000}, {"12.5", 0}, {"1e300", 0}, {"18446744073709551615", 0},
        {"\"4294967295\"", 0},
    };
    for (const Colour& c : colours)
        EXPECT_EQ(paintOf((std::string(R"({"type": "color", "argb": )") + c.argb + "}").c_str()).argb, c.expected)
            << c.argb;
}

TEST(NativeSceneRead, WholeNumbersAndFiniteNumbersOnly) {
    // Times accept a float with a whole value, such as 2000.0, but 1.5 and 1e300 fall back to the
    // default. There is no conversion between types: the string "2" is no speed, 1 is not true and
    // 0 is not false.
    const NativeLayer layer = layerOf(R"({"clips": [
        {"startMs": 1e300, "lengthMs": 2000.0, "fadeInMs": 1.5, "speed": "2", "mediaDurationMs": 12.5, "loop": 1},
        {"startMs": -9223372036854775808, "lengthMs": 9223372036854775807, "mediaDurationMs": 5000}],
        "keyframes": [{"timeMs": 250.0, "value": 0.5, "easing": 3}], "opacity": "0.5", "visible": 0})");
    ASSERT_EQ(layer.clips.size(), 2u);
    const NativeClip& clip = layer.clips[0];
    EXPECT_EQ(clip.startMs, 0);
    EXPECT_EQ(clip.lengthMs, 2000);
    EXPECT_EQ(clip.fadeInMs, 0);
    EXPECT_EQ(clip.speed, 1);
    EXPECT_FALSE(clip.loop);
    EXPECT_FALSE(clip.mediaDurationMs.has_value());
    EXPECT_EQ(clip.paint.type, "none");
    // The lowest 64-bit value is still a valid start, so code that subtracts it from a time has to
    // allow for overflow.
    EXPECT_EQ(layer.clips[1].startMs, std::numeric_limits<qint64>::min());
    EXPECT_EQ(layer.clips[1].mediaDurationMs, 5000);
    EXPECT_EQ(layer.keyframes[0].timeMs, 250);
    EXPECT_EQ(layer.keyframes[0].easing, "linear");
    EXPECT_EQ(layer.opacity, 1);
    EXPECT_TRUE(layer.visible);

    // A decoded value may hold what JSON text cannot: a number that is not finite counts as missing.
    Json built = Json::parse(R"({"mappings": [{"opacity": 0, "content": {"scale": 0, "x": 0.25},
                                               "shape": {"vertices": [[0, 0], [1, 0]]}}]})");
    built["mappings"][0]["opacity"] = std::nan("");
    built["mappings"][0]["content"]["scale"] = INFINITY;
    built["mappings"][0]["shape"]["vertices"][1][0] = -INFINITY;
    const NativeLayer odd = NativeScene(built, 1, 1).layers().front();
    EXPECT_EQ(odd.opacity, 1);
    EXPECT_EQ(odd.content.scale, 1);
    EXPECT_EQ(odd.content.x, 0.25);
    EXPECT_EQ(odd.content.rotation, 0);
    // The vertex with an infinite x is dropped rather than moved to 0.
    EXPECT_EQ(odd.vertices.size(), 1u);
}

TEST(NativeSceneRead, EffectsTakeTheHostsDefaultsWhenPresent) {
    const auto effectsOf = [](const char* effects) {
        return layerOf(std::string(R"({"effects": )") + effects + "}").effects;
    };
    const NativeEffects none = effectsOf("{}");
    EXPECT_FALSE(none.hasShadow);
    EXPECT_EQ(none.strokeWidth + none.glowRadius + none.bevelDepth, 0);
    EXPECT_EQ(none.bevelHi, 0u);

    // An empty object is enough to turn an effect on, with its default measures.
    const NativeEffects all = effectsOf(R"({"stroke": {}, "shadow": {}, "glow": {"argb": 255}, "bevel": {}})");
    EXPECT_EQ(all.strokeWidth, 6);
    EXPECT_TRUE(all.hasShadow);
    EXPECT_EQ(all.shadowDx, 8);
    EXPECT_EQ(all.shadowDy, 8);
    EXPECT_EQ(all.shadowBlur, 12);
    EXPECT_EQ(all.shadowArgb, 0u);
    EXPECT_EQ(all.glowRadius, 24);
    EXPECT_EQ(all.glowArgb, 255u);
    EXPECT_EQ(all.bevelDepth, 8);
    EXPECT_EQ(all.bevelHi, 0xB3FFFFFFu);
    EXPECT_EQ(all.bevelLo, 0xB3000000u);

    // An explicit width of 0 is kept and not replaced by the default 6. The shadow is a list, not
    // a map, and so stays off. The bevel's "shadow" key sets bevelLo.
    const NativeEffects set = effectsOf(R"({"stroke": {"width": 0}, "shadow": [], "bevel": {"depth": 2, "shadow": 1}})");
    EXPECT_EQ(set.strokeWidth, 0);
    EXPECT_FALSE(set.hasShadow);
    EXPECT_EQ(set.bevelDepth, 2);
    EXPECT_EQ(set.bevelLo, 1u);
}

TEST(NativeSceneRead, MeshesAreClampedAndTakeOnlyAFullOffsetList) {
    EXPECT_FALSE(layerOf(R"({"mesh": [3, 3]})").mesh.has_value());
    EXPECT_FALSE(layerOf(R"({})").mesh.has_value());

    const NativeMesh clamped = *layerOf(R"({"mesh": {"cols": 0, "rows": 40}})").mesh;
    EXPECT_EQ(clamped.cols, 1);
    EXPECT_EQ(clamped.rows, 12);
    // One offset for each grid point, not each cell: (1 + 1) × (12 + 1) = 26.
    EXPECT_EQ(clamped.offsets.size(), 26u);

    // 2.5 is not whole and gives the default 3, whereas the huge negative number is whole and is
    // clamped to 1.
    const NativeMesh defaults = *layerOf(R"({"mesh": {"cols": 2.5, "rows": -9223372036854775808}})").mesh;
    EXPECT_EQ(defaults.cols, 3);
    EXPECT_EQ(defaults.rows, 1);

    // A 2 × 2 mesh needs 9 offsets; with one given, the list is ignored and all nine are zero.
    const NativeMesh short_ = *layerOf(R"({"mesh": {"cols": 2, "rows": 2, "offsets": [[0.1, 0]]}})").mesh;
    ASSERT_EQ(short_.offsets.size(), 9u);
    for (const QPointF& p : short_.offsets) EXPECT_TRUE(nearPoint(p, {0, 0}));

    // With the right count of 4, a coordinate left out is 0 and a third one is ignored.
    const NativeMesh full =
        *layerOf(R"({"mesh": {"cols": 1, "rows": 1, "offsets": [[], [0.5], [0.1, 0.2, 9], [0, -0.3]]}})").mesh;
    EXPECT_TRUE(brivon::testing::nearPoints(full.offsets, {{0, 0}, {0.5, 0}, {0.1, 0.2}, {0, -0.3}}));
    // A coordinate of the wrong type, in contrast, discards the whole list, the valid [0.5] and
    // [0, 1] included.
    const NativeMesh spoilt = *layerOf(R"({"mesh": {"cols": 1, "rows": 1, "offsets": [[], [0.5], [0.1, "x"], [0, 1]]}})").mesh;
    EXPECT_TRUE(brivon::testing::nearPoints(spoilt.offsets, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}));
}

TEST(NativeSceneRead, MasksContentAndTheRestOfALayer) {
    const NativeLayer layer = layerOf(R"({"id": "m", "mask": {}, "content": {"y": -0.5, "rotation": 90},
        "groupId": "g", "lumaKey": true, "visible": false, "opacity": 2})");
    ASSERT_TRUE(layer.mask.has_value());
    // An empty map still makes a mask, one without an outline; a mask given as a list, as in the
    // last check, makes none.
    EXPECT_TRUE(layer.mask->vertices.empty());
    EXPECT_EQ(layer.mask->feather, 0);
    EXPECT_FALSE(layer.mask->inverted);
    EXPECT_EQ(layer.content.x, 0);
    EXPECT_EQ(layer.content.y, -0.5);
    EXPECT_EQ(layer.content.scale, 1);
    EXPECT_EQ(layer.content.rotation, 90);
    EXPECT_EQ(layer.groupId, "g");
    EXPECT_TRUE(layer.lumaKey);
    EXPECT_FALSE(layer.visible);
    // Reading does not clamp the opacity; 2 is stored as it stands.
    EXPECT_EQ(layer.opacity, 2);

    const NativeLayer masked = layerOf(R"({"mask": {"vertices": [[0, 0], "x", [1, 1]], "feather": 4, "inverted": true}, "groupId": 5})");
    EXPECT_EQ(masked.mask->vertices.size(), 2u);
    EXPECT_EQ(masked.mask->feather, 4);
    EXPECT_TRUE(masked.mask->inverted);
    EXPECT_FALSE(masked.groupId.has_value());
    EXPECT_FALSE(layerOf(R"({"mask": [[0, 0]]})").mask.has_value());
}
