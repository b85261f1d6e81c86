/*
 * Checks how scene JSON becomes the engine's scene structure, and above all what happens to input
 * that is incomplete or of the wrong type. Broken syntax yields no scene and a message quoting
 * where parsing stopped, while valid JSON with unsuitable values yields a scene filled with
 * defaults. Most tests wrap one layer's text into a scene, parse it, and compare the fields of
 * that layer. The rest look at whole scenes, at parsing on several threads, and at the small audio
 * helpers for finding a track and computing a clip's gain.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace brv_test;

namespace {

// The reference points into the scene, so the scene must be kept in a variable for as long as the
// layer is read.
const brv_layer& onlyLayer(const Scene& scene) {
    EXPECT_EQ(scene->layer_count, 1);
    return scene->layers[0];
}

// The layer text is inserted as it is, so it must be a complete JSON value, braces included.
Scene layerScene(const std::string& layerJson) {
    return parse(R"({"mappings": [)" + layerJson + "]}");
}

}  // namespace

// Whatever follows the root value is ignored, a UTF-8 byte order mark is skipped, and a root that
// is not an object, or a mappings value that is not an array, counts as empty. An output is
// present even then, so code reading the scene can rely on the first one.
TEST(SceneReader, EmptyObjectGivesDefaultsWithOneMainOutput) {
    for (const char* json : {"{}", "{} and then some text", "\xEF\xBB\xBF{}", "[1, 2]", "42", R"({"mappings": 3})"}) {
        Scene scene = parse(json);
        ASSERT_TRUE(scene) << json;
        EXPECT_EQ(scene->layer_count, 0);
        EXPECT_EQ(scene->group_count, 0);
        EXPECT_EQ(scene->audio_track_count, 0);
        ASSERT_EQ(scene->output_count, 1);
        EXPECT_STREQ(scene->outputs[0].id, "main");
        EXPECT_EQ(scene->outputs[0].width, 1920);
        EXPECT_EQ(scene->outputs[0].height, 1080);
    }
}

TEST(SceneReader, SyntaxErrorsNameWhereParsingStoppedInAtMostFortyBytes) {
    const std::string prefix = "JSON inválido perto de: ";
    for (const std::string json : {"{", "", "[1, 2", R"({"a": tru})",
                                   R"({"mappings": [nope, 0123456789012345678901234567890123456789 tail]})"}) {
        // Filled beforehand so that a parse which fails without writing a message is caught by the
        // prefix check.
        char error[256] = "untouched";
        EXPECT_EQ(brv_scene_parse(json.c_str(), error, sizeof error), nullptr) << json;
        const std::string text(error);
        // Searching backwards from position 0 can match only at the start, so this is a
        // starts-with test. It has to stop the test on failure, because substr throws when the
        // text is shorter than the prefix.
        ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
        const std::string near = text.substr(prefix.size());
        EXPECT_LE(near.size(), 40u) << text;
        EXPECT_NE(json.find(near), std::string::npos) << text;
        // Only the last text is this long. More than 40 bytes follow the point where it breaks, so
        // the excerpt must be cut at exactly 40; shorter texts may give less.
        if (json.size() > 60) {
            EXPECT_EQ(near.size(), 40u) << text;
        }
    }
    // Too small even for the fixed part of the message. The result must fill 11 bytes and keep the
    // last for the terminator.
    char small[12];
    EXPECT_EQ(brv_scene_parse("{", small, sizeof small), nullptr);
    EXPECT_EQ(std::strlen(small), sizeof small - 1) << "cut to the buffer";
    // A caller that does not want the message may pass no buffer at all.
    EXPECT_EQ(brv_scene_parse("{", nullptr, 0), nullptr);
}

TEST(SceneReader, EnginesParseOnSeveralThreadsAtOnce) {
    // Each thread sets up engines from its own broken and whole texts; a broken one must be
    // described by where its own parse stopped.
    std::vector<std::thread> threads;
    // One counter per thread, sized before the threads start and never resized, so each thread
    // writes its own element without a lock. The checks run on the main thread after the joins.
    std::vector<int> wrong(6, 0);
    for (int k = 0; k < 6; ++k) {
        // The index is captured by value because the loop changes it while earlier threads are
        // still running.
        threads.emplace_back([k, &wrong] {
            const std::string stop = "broken-" + std::to_string(k);
            const std::string broken = R"({"mappings": [{"id": )" + stop + "}]}";
            const std::string whole = R"({"mappings": [{"id": "layer-)" + std::to_string(k) + R"("}]})";
            char error[256];
            for (int i = 0; i < 300; ++i) {
                // Cleared in each round; otherwise the message of the previous round, which is the
                // same text, would hide a parse that wrote none.
                error[0] = 0;
                Scene bad(brv_scene_parse(broken.c_str(), error, sizeof error));
                // Parsing stops at the unquoted word, so the message must quote it with the
                // closing brackets behind it. The number in the word differs per thread, which
                // reveals a stop position shared between parsers.
                wrong[k] += bad || std::string(error) != "JSON inválido perto de: " + stop + "}]}";
                Engine engine(brv_engine_create(whole.c_str(), 8, 8, nullptr));
                wrong[k] += !engine || brv_engine_layer_count(engine.get()) != 1;
            }
        });
    }
    // The threads write to a local vector, so all of them must finish before it is read or goes
    // out of scope.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, std::vector<int>(6, 0));
}

// Corners count only when shape is not an object: the string "quad" lets them through, while an
// object with a single vertex beats three corners. An unknown or non-text kind becomes a quad but
// keeps its vertices, so a quad is not certain to have four.
TEST(SceneReader, ShapesComeFromShapeOrLegacyCorners) {
    struct Case {
        const char* layer;
        int32_t kind;
        int32_t vertices;
    } cases[] = {
        {R"({"shape": {"kind": "ellipse", "vertices": [[0,0],[1,0],[1,1],[0,1]]}})", BRV_SHAPE_ELLIPSE, 4},
        {R"({"shape": {"kind": "triangle", "vertices": [[0,0],[1,0],[1,1]]}})", BRV_SHAPE_TRIANGLE, 3},
        {R"({"shape": {"kind": "polygon", "vertices": [[0,0],[1,0],[1,1],[0,1],[0.5,0.5]]}})", BRV_SHAPE_POLYGON, 5},
        {R"({"shape": {"kind": "hexagon", "vertices": [[0,0]]}})", BRV_SHAPE_QUAD, 1},
        {R"({"shape": {"kind": 2, "vertices": []}})", BRV_SHAPE_QUAD, 0},
        {R"({"corners": [[0,0],[1,0],[1,1],[0,1]]})", BRV_SHAPE_QUAD, 4},
        {R"({"shape": "quad", "corners": [[0,0],[1,0],[1,1]]})", BRV_SHAPE_QUAD, 3},
        {R"({"shape": {"vertices": [[0,0]]}, "corners": [[0,0],[1,0],[1,1]]})", BRV_SHAPE_QUAD, 1},
    };
    for (const Case& c : cases) {
        Scene scene = layerScene(c.layer);
        ASSERT_TRUE(scene) << c.layer;
        const brv_layer& layer = onlyLayer(scene);
        EXPECT_EQ(layer.shape_kind, c.kind) << c.layer;
        EXPECT_EQ(layer.vertex_count, c.vertices) << c.layer;
        // The vertex pointer is null exactly when the count is 0, so code that reads vertices has
        // to look at the count first.
        EXPECT_EQ(layer.vertices == nullptr, c.vertices == 0) << c.layer;
    }
}

// A bad vertex becomes (0, 0) and keeps its place, so the indexes that keyframes use do not shift.
// In a pair a non-number reads as 0 and extra items are ignored, but an array with a single number
// gives nothing, not even its x.
TEST(SceneReader, VerticesAsPairsOrObjectsWithHandles) {
    Scene scene = layerScene(R"({"shape": {"kind": "polygon", "vertices": [
        [0.25, "x", 9],
        [0.5],
        {"x": 0.5, "y": 0.5, "in": [0.1]},
        {"x": 0.1, "y": 0.2, "in": [0.01, -0.02], "out": [0.03, 0.04, 9]},
        {"x": "left", "out": {"dx": 1}},
        7
    ]}})");
    const brv_layer& layer = onlyLayer(scene);
    ASSERT_EQ(layer.vertex_count, 6);
    const brv_vertex* v = layer.vertices;
    EXPECT_EQ(v[0].x, 0.25);
    EXPECT_EQ(v[0].y, 0.0);
    EXPECT_FALSE(v[0].has_in || v[0].has_out);
    EXPECT_EQ(v[1].x, 0.0);
    EXPECT_EQ(v[1].y, 0.0);
    // An array that is too short still counts as a handle, with both offsets 0, whereas a handle
    // that is not an array is treated as absent.
    EXPECT_EQ(v[2].has_in, 1);
    EXPECT_EQ(v[2].in_dx, 0.0);
    EXPECT_EQ(v[2].in_dy, 0.0);
    EXPECT_EQ(v[2].has_out, 0);
    EXPECT_EQ(v[3].x, 0.1);
    EXPECT_EQ(v[3].y, 0.2);
    EXPECT_EQ(v[3].in_dx, 0.01);
    EXPECT_EQ(v[3].in_dy, -0.02);
    EXPECT_EQ(v[3].out_dx, 0.03);
    EXPECT_EQ(v[3].out_dy, 0.04);
    EXPECT_EQ(v[4].x, 0.0);
    EXPECT_EQ(v[4].has_out, 0) << "a handle must be an array";
    EXPECT_EQ(v[5].x, 0.0);
}

// Colours are clamped to 32 bits: -5 becomes 0 and 1e20 becomes 0xFFFFFFFF, while a missing one is
// opaque black. Media paints take their key from the path, or from the asset for an asset video,
// and a key of the wrong type becomes empty text, not null. Text paints get a key built from the
// layer's id. Unknown types give no paint.
TEST(SceneReader, PaintsByTypeWithTextKeysOfLayerAndClip) {
    struct Case {
        const char* paint;
        uint32_t kind;
        uint32_t argb;
        const char* key;
    } cases[] = {
        {R"({"type": "color", "argb": 4278255360})", BRV_PAINT_COLOR, 0xFF00FF00u, nullptr},
        {R"({"type": "color"})", BRV_PAINT_COLOR, 0xFF000000u, nullptr},
        {R"({"type": "color", "argb": -5})", BRV_PAINT_COLOR, 0u, nullptr},
        {R"({"type": "color", "argb": 1e20})", BRV_PAINT_COLOR, 0xFFFFFFFFu, nullptr},
        {R"({"type": "image", "path": "media/a.png"})", BRV_PAINT_IMAGE, 0, "media/a.png"},
        {R"({"type": "video", "path": 3})", BRV_PAINT_VIDEO, 0, ""},
        {R"({"type": "asset_video", "asset": "assets/v.mp4", "path": "x"})", BRV_PAINT_ASSET_VIDEO, 0, "assets/v.mp4"},
        {R"({"type": "text", "text": "hello"})", BRV_PAINT_TEXT, 0, "text:L7"},
        {R"({"type": "library_video", "id": "a/b"})", BRV_PAINT_NONE, 0, nullptr},
        {R"({"type": "none"})", BRV_PAINT_NONE, 0, nullptr},
        {R"({"argb": 5})", BRV_PAINT_NONE, 0, nullptr},
        {R"("color")", BRV_PAINT_NONE, 0, nullptr},
    };
    for (const Case& c : cases) {
        Scene scene = layerScene(std::string(R"({"id": "L7", "paint": )") + c.paint + "}");
        ASSERT_TRUE(scene) << c.paint;
        const brv_paint& paint = onlyLayer(scene).paint;
        EXPECT_EQ(paint.kind, c.kind) << c.paint;
        EXPECT_EQ(paint.argb, c.argb) << c.paint;
        if (c.key) {
            // Stops the test on a null key, since a media or text paint must have one even when it
            // is empty.
            ASSERT_NE(paint.key, nullptr) << c.paint;
            EXPECT_STREQ(paint.key, c.key);
        } else {
            EXPECT_EQ(paint.key, nullptr) << c.paint;
        }
    }

    // A clip's text key also carries the clip's index, here #1 for the second clip, so it differs
    // from the layer's own text key and from those of other clips.
    Scene clips = layerScene(R"({"id": "L7", "clips": [{"paint": {"type": "video", "path": "v.mp4"}},
                                                       {"paint": {"type": "text"}}]})");
    const brv_layer& layer = onlyLayer(clips);
    ASSERT_EQ(layer.clip_count, 2);
    EXPECT_STREQ(layer.clips[0].paint.key, "v.mp4");
    EXPECT_STREQ(layer.clips[1].paint.key, "text:L7#1");
}

TEST(SceneReader, LayerFieldsDefaultsAndKeysOfTheWrongTypeFallBack) {
    Scene defaults = layerScene("{}");
    const brv_layer& d = onlyLayer(defaults);
    EXPECT_STREQ(d.id, "");
    EXPECT_EQ(d.group_id, nullptr);
    EXPECT_EQ(d.output_id, nullptr);
    EXPECT_EQ(d.opacity, 1.0);
    EXPECT_EQ(d.visible, 1);
    EXPECT_EQ(d.luma_key, 0);
    EXPECT_EQ(d.content_scale, 1.0);
    EXPECT_EQ(d.has_mask, 0);
    EXPECT_EQ(d.has_mesh, 0);
    // Absent effects are marked by their flags alone. Their sizes and colours are still filled
    // with defaults, so a plain value such as the stroke width of 6 does not mean that there is a
    // stroke.
    EXPECT_FALSE(d.has_stroke || d.has_shadow || d.has_glow || d.has_bevel);
    EXPECT_EQ(d.stroke_width, 6.0);
    EXPECT_EQ(d.stroke_argb, 0xFFFFFFFFu);
    EXPECT_EQ(d.shadow_argb, 0x99000000u);
    EXPECT_EQ(d.glow_radius, 24.0);
    EXPECT_EQ(d.glow_argb, 0xFF42C8F5u);
    EXPECT_EQ(d.bevel_depth, 8.0);
    EXPECT_EQ(d.bevel_highlight, 0xB3FFFFFFu);
    EXPECT_EQ(d.bevel_shadow, 0xB3000000u);

    // Almost every key here is odd in some way. The number 0 is not a boolean, so visible stays 1,
    // and an array is not an effect, so glow stays off. Effects that are present but incomplete
    // get defaults for the missing parts, like the stroke colour.
    Scene odd = layerScene(R"({"id": 5, "groupId": null, "output": "out-2", "opacity": "half", "visible": 0,
        "lumaKey": true, "content": {"x": 0.1, "scale": "big", "rotation": 90}, "opacity": 0.2,
        "mask": {"vertices": [[0,0],[1,0],[1,1]], "feather": 4, "inverted": true},
        "effects": {"stroke": {"width": 3}, "glow": [], "bevel": {"depth": 2, "shadow": 16}}})");
    const brv_layer& o = onlyLayer(odd);
    EXPECT_STREQ(o.id, "");
    EXPECT_EQ(o.group_id, nullptr);
    EXPECT_STREQ(o.output_id, "out-2");
    EXPECT_EQ(o.opacity, 1.0) << "the first occurrence of a key wins, even of the wrong type";
    EXPECT_EQ(o.visible, 1);
    EXPECT_EQ(o.luma_key, 1);
    EXPECT_EQ(o.content_x, 0.1);
    EXPECT_EQ(o.content_scale, 1.0);
    EXPECT_EQ(o.content_rotation, 90.0);
    EXPECT_EQ(o.has_mask, 1);
    EXPECT_EQ(o.mask_vertex_count, 3);
    EXPECT_EQ(o.mask_feather, 4.0);
    EXPECT_EQ(o.mask_inverted, 1);
    EXPECT_EQ(o.has_stroke, 1);
    EXPECT_EQ(o.stroke_width, 3.0);
    EXPECT_EQ(o.stroke_argb, 0xFFFFFFFFu);
    EXPECT_EQ(o.has_glow, 0);
    EXPECT_EQ(o.has_bevel, 1);
    EXPECT_EQ(o.bevel_shadow, 16u);
    EXPECT_EQ(o.bevel_highlight, 0xB3FFFFFFu);
}

// Columns and rows are cut to whole numbers and held within 1 to 12, with 3 when missing. The
// offsets are compared with the size after clamping: 20 x 0 becomes 12 x 1, which has 13 * 2 = 26
// points, and the last case lists 26 offsets. Three offsets for four points are dropped as a
// whole. An item that is not a pair still counts towards the total.
TEST(SceneReader, MeshSizesAreClampedAndOffsetsReadOnlyWhenTheCountMatches) {
    struct Case {
        const char* mesh;
        int32_t cols, rows;
        double firstDx, lastDy;
    } cases[] = {
        {R"({})", 3, 3, 0, 0},
        {R"({"cols": 20, "rows": 0})", 12, 1, 0, 0},
        {R"({"cols": -3, "rows": 1e300})", 1, 12, 0, 0},
        {R"({"cols": 1.9, "rows": 1, "offsets": [[0.1, 0.2], [0, 0], 5, [0.3, 0.4]]})", 1, 1, 0.1, 0.4},
        {R"({"cols": 1, "rows": 1, "offsets": [[0.1, 0.2], [0, 0], [0, 0]]})", 1, 1, 0, 0},
        {R"({"cols": 20, "rows": 0, "offsets": [[0.5,0],[],[],[],[],[],[],[],[],[],[],[],[],
                                                [],[],[],[],[],[],[],[],[],[],[],[],[0,0.5]]})", 12, 1, 0.5, 0.5},
    };
    for (const Case& c : cases) {
        Scene scene = layerScene(std::string(R"({"mesh": )") + c.mesh + "}");
        const brv_layer& layer = onlyLayer(scene);
        EXPECT_EQ(layer.has_mesh, 1);
        EXPECT_EQ(layer.mesh.cols, c.cols) << c.mesh;
        EXPECT_EQ(layer.mesh.rows, c.rows) << c.mesh;
        // A mesh has one more point than cells in each direction, so the last offset is at this
        // count minus one.
        const int points = (c.cols + 1) * (c.rows + 1);
        // The offsets exist even when the JSON has none or a wrong number; they are then zero, and
        // readers need no null check.
        ASSERT_NE(layer.mesh.offsets, nullptr);
        EXPECT_EQ(layer.mesh.offsets[0].x, c.firstDx) << c.mesh;
        EXPECT_EQ(layer.mesh.offsets[points - 1].y, c.lastDy) << c.mesh;
    }
}

// Keyframes with an unknown easing or no property are kept, as linear or with an empty name, but a
// modulation whose source is unknown or missing is dropped.
TEST(SceneReader, KeyframesClipsAndModulations) {
    Scene scene = layerScene(R"({"keyframes": [
            {"prop": "opacity", "timeMs": 1500.9, "value": 0.5, "easing": "easeInOut"},
            {"prop": "c2x", "timeMs": -2.5, "easing": "bounce"},
            {"timeMs": 1e300, "easing": "hold"}],
        "clips": [{"startMs": 1000, "lengthMs": 4000, "fadeInMs": 10, "fadeOutMs": 20, "trimStartMs": 30,
                   "speed": 2, "loop": true, "mediaDurationMs": 9000, "opacity": 0.5}, {"mediaDurationMs": "9"}],
        "modulations": [
            {"id": "m1", "source": "bass", "prop": "opacity", "mode": "add", "min": 0.2, "max": 0.8,
             "attackMs": 5, "releaseMs": 50, "enabled": false, "track": "t1"},
            {"id": "dropped", "source": "loudness"},
            {"id": "m2", "source": "beat", "mode": "multiply"},
            {"id": "dropped too"}]})");
    const brv_layer& layer = onlyLayer(scene);
    ASSERT_EQ(layer.keyframe_count, 3);
    EXPECT_STREQ(layer.keyframes[0].prop, "opacity");
    EXPECT_EQ(layer.keyframes[0].time_ms, 1500);
    EXPECT_EQ(layer.keyframes[0].easing, static_cast<uint32_t>(BRV_EASE_IN_OUT));
    EXPECT_EQ(layer.keyframes[1].time_ms, -2) << "truncated toward zero";
    EXPECT_EQ(layer.keyframes[1].easing, static_cast<uint32_t>(BRV_EASE_LINEAR));
    EXPECT_STREQ(layer.keyframes[2].prop, "");
    EXPECT_EQ(layer.keyframes[2].time_ms, std::numeric_limits<int64_t>::max()) << "saturates";
    EXPECT_EQ(layer.keyframes[2].easing, static_cast<uint32_t>(BRV_EASE_HOLD));

    ASSERT_EQ(layer.clip_count, 2);
    const brv_clip& c = layer.clips[0];
    EXPECT_EQ(c.start_ms, 1000);
    EXPECT_EQ(c.length_ms, 4000);
    EXPECT_EQ(c.fade_in_ms, 10);
    EXPECT_EQ(c.fade_out_ms, 20);
    EXPECT_EQ(c.trim_start_ms, 30);
    EXPECT_EQ(c.speed, 2.0);
    EXPECT_EQ(c.loop, 1);
    EXPECT_EQ(c.has_media_duration, 1);
    EXPECT_EQ(c.media_duration_ms, 9000);
    EXPECT_EQ(c.opacity, 0.5);
    // The text "9" is not a number, so the clip counts as having no media duration, which the flag
    // keeps apart from a duration of 0.
    EXPECT_EQ(layer.clips[1].has_media_duration, 0);
    EXPECT_EQ(layer.clips[1].speed, 1.0);
    EXPECT_EQ(layer.clips[1].opacity, 1.0);

    // Four are written and two stay. Positions in this list are therefore not positions in the
    // JSON, which matters to code that pairs modulations with values by index.
    ASSERT_EQ(layer.modulation_count, 2);
    const brv_modulation& m1 = layer.modulations[0];
    EXPECT_STREQ(m1.id, "m1");
    EXPECT_EQ(m1.band, BRV_BAND_BASS);
    EXPECT_EQ(m1.mode_add, 1);
    EXPECT_EQ(m1.min, 0.2);
    EXPECT_EQ(m1.max, 0.8);
    EXPECT_EQ(m1.attack_ms, 5.0);
    EXPECT_EQ(m1.release_ms, 50.0);
    EXPECT_EQ(m1.enabled, 0);
    EXPECT_STREQ(m1.track, "t1");
    // Shows the defaults: any mode other than add leaves the add flag off, the range ends at 1,
    // and the times are 10 and 250 ms. A missing track is null, while a missing property is empty
    // text.
    const brv_modulation& m2 = layer.modulations[1];
    EXPECT_STREQ(m2.id, "m2") << "a dropped modulation leaves no gap";
    EXPECT_EQ(m2.band, BRV_BAND_BEAT);
    EXPECT_EQ(m2.mode_add, 0);
    EXPECT_EQ(m2.max, 1.0);
    EXPECT_EQ(m2.attack_ms, 10.0);
    EXPECT_EQ(m2.release_ms, 250.0);
    EXPECT_EQ(m2.enabled, 1);
    EXPECT_EQ(m2.track, nullptr);
    EXPECT_STREQ(m2.prop, "");
}

// The root resolution sizes the output when the list is empty. Width and height fall back
// separately: [0, 720] gives 1920 x 720 and [800, "600"] gives 800 x 1080. A value that is not an
// array counts as no list, and a root resolution with one number is ignored whole. An output
// without an id is called main.
TEST(SceneReader, OutputsFallBackToOneMainOutputSizedByTheRootResolution) {
    struct Case {
        const char* json;
        int32_t count;
        const char* firstId;
        double width, height;
    } cases[] = {
        {R"({"outputs": [], "resolution": [1280, 720]})", 1, "main", 1280, 720},
        {R"({"outputs": [{"resolution": [0, 720]}]})", 1, "main", 1920, 720},
        {R"({"outputs": [{"id": "out-1", "resolution": [800, "600"]}, {"id": "out-2"}]})", 2, "out-1", 800, 1080},
        {R"({"outputs": {"id": "out-1"}, "resolution": [1024]})", 1, "main", 1920, 1080},
        {R"({"outputs": [{"id": "out-1", "resolution": [-1, 1e3]}]})", 1, "out-1", 1920, 1000},
    };
    for (const Case& c : cases) {
        Scene scene = parse(c.json);
        ASSERT_TRUE(scene) << c.json;
        EXPECT_EQ(scene->output_count, c.count) << c.json;
        EXPECT_STREQ(scene->outputs[0].id, c.firstId) << c.json;
        EXPECT_EQ(scene->outputs[0].width, c.width) << c.json;
        EXPECT_EQ(scene->outputs[0].height, c.height) << c.json;
    }
}

TEST(SceneReader, GroupsAndAudioTracksWithLookupByTrackId) {
    Scene scene = parse(R"({
        "groups": [{"id": "pasta-1", "visible": false, "opacity": 0.5}, {}],
        "audioTracks": [
            {"id": "a", "muted": true, "clips": [{"startMs": 10, "lengthMs": 20, "trimStartMs": 5,
                                                  "fadeInMs": 1, "fadeOutMs": 2, "path": "media/x.wav"}]},
            {"id": "live", "input": {"device": "", "channels": [0]}},
            {"id": "a", "clips": []}]})");
    ASSERT_EQ(scene->group_count, 2);
    EXPECT_STREQ(scene->groups[0].id, "pasta-1");
    EXPECT_EQ(scene->groups[0].visible, 0);
    EXPECT_EQ(scene->groups[0].opacity, 0.5);
    EXPECT_EQ(scene->groups[1].visible, 1);
    EXPECT_EQ(scene->groups[1].opacity, 1.0);

    ASSERT_EQ(scene->audio_track_count, 3);
    const brv_audio_track* a = brv_scene_audio_track(scene.get(), "a");
    // Two tracks share the id, and comparing addresses proves that the first is returned and that
    // it is the scene's own record, valid only while the scene lives.
    ASSERT_EQ(a, &scene->audio_tracks[0]) << "the first track with the id";
    EXPECT_EQ(a->muted, 1);
    EXPECT_EQ(a->has_input, 0);
    ASSERT_EQ(a->clip_count, 1);
    EXPECT_EQ(a->clips[0].trim_start_ms, 5);
    EXPECT_STREQ(a->clips[0].path, "media/x.wav");
    // An input object makes a track live even when its device name is empty.
    EXPECT_EQ(brv_scene_audio_track(scene.get(), "live")->has_input, 1);
    EXPECT_EQ(brv_scene_audio_track(scene.get(), "b"), nullptr);
    EXPECT_EQ(brv_scene_audio_track(scene.get(), nullptr), nullptr);
    EXPECT_EQ(brv_scene_audio_track(nullptr, "a"), nullptr);
}

// The clip runs from 1000 to 5000 with a 500 ms fade in and a 1000 ms fade out. At 1250 the gain
// is 250 / 500 = 0.5, at 4500 it is 500 / 1000 = 0.5, and at 4999 one millisecond is left, giving
// 0.001. The end itself is already silent.
TEST(SceneReader, AudioClipRampFadesInAndOut) {
    const brv_audio_clip clip{1000, 4000, 0, 500, 1000, nullptr};
    struct Case {
        double t, gain;
    } cases[] = {{999, 0}, {1000, 0}, {1250, 0.5}, {1500, 1}, {3000, 1}, {4500, 0.5}, {4999, 0.001}, {5000, 0}};
    for (const Case& c : cases) {
        EXPECT_NEAR(brv_audio_clip_ramp(&clip, c.t), c.gain, 1e-9) << c.t;
    }
    // A fade of length 0 must not divide by zero: the gain is full from the first millisecond. A
    // time that is not a number, or a missing clip, gives silence.
    const brv_audio_clip noFades{0, 100, 0, 0, 0, nullptr};
    EXPECT_EQ(brv_audio_clip_ramp(&noFades, 0), 1.0);
    EXPECT_EQ(brv_audio_clip_ramp(&noFades, std::nan("")), 0.0);
    EXPECT_EQ(brv_audio_clip_ramp(nullptr, 10), 0.0);
}
