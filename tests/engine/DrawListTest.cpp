/*
 * Loads small JSON scenes into an engine and checks the draw list it hands out for a moment in
 * time: the commands, the vertices and the mask images they refer to. Expected numbers follow from
 * two spaces, the output in pixels and a 1280 x 720 design surface that layer content is laid out
 * on. Commands refer to images by index into the same list, so a command and its list are read
 * together. Later tests look at lifetime: what a list keeps when the next frame is built, when a
 * scene fails to load, and when a CPU render competes for the image cache.
 */
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace brv_test;

namespace {

std::vector<int32_t> kinds(const brv_draw_list* list) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < list->cmd_count; ++i) {
        out.push_back(list->cmds[i].kind);
    }
    return out;
}

// Vertices are packed five floats each: output x and y, design surface x and y, and the
// perspective weight. Vertex 2 is therefore floats 10 to 14. Nothing is bounds-checked, so i must
// stay below vertex_count.
std::vector<float> vertex(const brv_draw_list* list, int32_t i) {
    return std::vector<float>(list->vertices + 5 * i, list->vertices + 5 * i + 5);
}

// Only the x of the top right corner varies, which tilts the right edge and leaves the other three
// corners in place. std::to_string writes six decimals, so 0.8 and 0.8001 stay different in the
// JSON. The text has no trailing comma; callers add one before the next property.
std::string boxMask(double right) {
    return R"("mask": {"vertices": [[0.2,0.2],[)" + std::to_string(right) + R"(,0.2],[0.8,0.8],[0.2,0.8]]})";
}

}  // namespace

TEST(DrawList, CommandsVerticesAndImagesOfSmallScenes) {
    const std::string red = colour(0xFFFF0000);
    // In the expected kinds, 1 is the layer itself and each 2 comes with one effect image: the
    // keyed case has five of both. Shadow goes before the layer and stroke after it. Kinds 3 and 4
    // bracket the sequence when half opacity or a luma key applies to layer and effects as a
    // whole; the opaque case goes without them. Effect commands add no vertices. A triangle is a
    // four-vertex box plus a silhouette image, and a 3 x 3 mesh takes 16 offsets (4 x 4 grid
    // points) and gives 64 vertices per cell, 9 * 64 = 576.
    struct Case {
        const char* name;
        std::string json;
        std::vector<int32_t> kinds;
        int32_t vertices, images;
    } cases[] = {
        {"nothing drawable", scene({layer("quad", fullQuad, R"("visible": false, )" + red)}), {}, 0, 0},
        {"colour quad", scene({layer("quad", "[[0.25,0.25],[0.75,0.25],[0.75,0.75],[0.25,0.75]]", red)}), {1}, 4, 0},
        {"masked quad", scene({layer("quad", fullQuad, boxMask(0.8) + ", " + red)}), {1}, 4, 1},
        {"bent 3 x 3 mesh", scene({layer("quad", fullQuad, R"("mesh": {"cols": 3, "rows": 3, "offsets": )" +
                                                                meshOffsets(16, {{6, "[0.02, -0.01]"}}) + "}, " + red)}),
         {1}, 576, 0},
        {"triangle", scene({layer("triangle", "[[0.1,0.1],[0.9,0.1],[0.5,0.9]]", red)}), {1}, 4, 1},
        {"shadow and stroke at half opacity",
         scene({layer("quad", "[[0.25,0.25],[0.75,0.25],[0.75,0.75],[0.25,0.75]]",
                      R"("opacity": 0.5, "effects": {"shadow": {"blur": 4}, "stroke": {}}, )" + red)}),
         {3, 2, 1, 2, 4}, 4, 2},
        {"shadow and stroke, opaque",
         scene({layer("quad", "[[0.25,0.25],[0.75,0.25],[0.75,0.75],[0.25,0.75]]",
                      R"("effects": {"shadow": {"blur": 4}, "stroke": {}}, )" + red)}),
         {2, 1, 2}, 4, 2},
        {"every effect, keyed", scene({layer("quad", "[[0.25,0.25],[0.75,0.25],[0.75,0.75],[0.25,0.75]]",
                                             R"("lumaKey": true, "effects": {"shadow": {}, "glow": {}, "bevel": {}, "stroke": {}}, )" + red)}),
         {3, 2, 2, 1, 2, 2, 2, 4}, 4, 5},
    };
    for (const Case& c : cases) {
        Engine engine = engineFor(c.json, nullptr, 320, 180);
        const brv_draw_list* list = brv_engine_draw_list(engine.get(), 0);
        // kinds() dereferences the list, so a null one has to end the test here.
        ASSERT_NE(list, nullptr) << c.name;
        EXPECT_EQ(kinds(list), c.kinds) << c.name;
        EXPECT_EQ(list->vertex_count, c.vertices) << c.name;
        EXPECT_EQ(list->image_count, c.images) << c.name;
    }
}

TEST(DrawList, ALayerCommandCarriesItsQuadAndItsState) {
    Engine engine = engineFor(scene({layer("quad", "[[0.25,0.25],[0.75,0.25],[0.75,0.75],[0.25,0.75]]",
                                           R"("opacity": 0.5, "lumaKey": true, "content": {"scale": 2}, )" +
                                               colour(0xFF112233))}),
                              nullptr, 320, 180);
    const brv_draw_list* list = brv_engine_draw_list(engine.get(), 0);
    ASSERT_EQ(list->cmd_count, 1);
    const brv_draw_cmd& cmd = list->cmds[0];
    // A colour layer has no source, hence no key.
    EXPECT_EQ(cmd.key, nullptr);
    EXPECT_EQ(cmd.argb, 0xFF112233u);
    EXPECT_EQ(cmd.opacity, 0.5f);
    EXPECT_EQ(cmd.luma, 1);
    // Minus one means none. A real index counts into list->images, as the clip of 0 does in the
    // triangle test below.
    EXPECT_EQ(cmd.image, -1);
    EXPECT_EQ(cmd.clip, -1);
    EXPECT_EQ(cmd.first_vertex, 0);
    EXPECT_EQ(cmd.inv_content[0], 0.5f);
    // Scale 2 about the centre of the design surface is undone by x * 0.5 + 320: the centre 640
    // maps to 320 + 320 = 640 and stays put.
    EXPECT_EQ(cmd.inv_content[2], 320.0f);
    // Corner 0.25, 0.25 of a 320 x 180 output is 80, 45. These fractions are exact in binary, so
    // the floats can be compared for equality.
    EXPECT_EQ(vertex(list, 0), (std::vector<float>{80, 45, 0, 0, 1}));
    EXPECT_EQ(vertex(list, 1), (std::vector<float>{240, 45, 1280, 0, 1}));
    EXPECT_EQ(vertex(list, 2), (std::vector<float>{240, 135, 1280, 720, 1}));
    EXPECT_EQ(vertex(list, 3), (std::vector<float>{80, 135, 0, 720, 1}));

    // A perspective quad weighs its corners for perspective-correct interpolation.
    ASSERT_EQ(brv_engine_set_scene(engine.get(), scene({layer("quad", "[[0.1,0.1],[0.9,0.2],[0.8,0.8],[0.2,0.9]]",
                                                              colour(0xFF112233))}).c_str()),
              0);
    list = brv_engine_draw_list(engine.get(), 0);
    ASSERT_EQ(list->vertex_count, 4);
    // Opposite corners of this quad add up to different points, (0.9, 0.9) and (1.1, 1.1), so it
    // is no parallelogram and a weight of 1 at each corner would not describe it.
    EXPECT_NE(vertex(list, 2)[4], 1.0f);
}

TEST(DrawList, SourcesAreNamedByTheTableKeyAndPolygonsClipToTheirSilhouette) {
    Engine engine = engineFor(scene({layer("triangle", "[[0.1,0.1],[0.9,0.1],[0.5,0.9]]",
                                           R"("paint": {"type": "video", "path": "clip.mp4"})")}),
                              nullptr, 320, 180);
    // Declaring gives the engine the size of the video without any pixels; the cover scale below
    // is worked out from that size.
    brv_engine_declare_source(engine.get(), "clip.mp4", 64, 36);
    const brv_draw_list* list = brv_engine_draw_list(engine.get(), 0);
    ASSERT_EQ(list->cmd_count, 1);
    const brv_draw_cmd& cmd = list->cmds[0];
    // Both sides are pointers, so this compares addresses: the command must hold the key of the
    // source table itself, not an equal copy.
    EXPECT_EQ(cmd.key, brv_engine_sources(engine.get())->entries[0].key);
    // 1280 / 64 and 720 / 36 are both 20, so the source fills the design surface exactly.
    EXPECT_EQ(cmd.cover_scale, 20.0f);
    ASSERT_EQ(cmd.clip, 0);
    const brv_mask_ref& clip = list->images[0];
    EXPECT_EQ(clip.width, 256);  // 32 .. 288
    EXPECT_EQ(clip.height, 144); // 18 .. 162
    // The clip image covers just the box of the shape, so the command carries where that box
    // starts: 0.1 * 320 = 32 and 0.1 * 180 = 18.
    EXPECT_EQ(cmd.clip_x, 32.0f);
    EXPECT_EQ(cmd.clip_y, 18.0f);
    // Over a 256 x 144 box the design surface is 0.2 of its size, centred.
    EXPECT_EQ(vertex(list, 0), (std::vector<float>{32, 18, 0, 0, 1}));
    EXPECT_EQ(vertex(list, 2), (std::vector<float>{288, 162, 1280, 720, 1}));
}

TEST(DrawList, ImageHashesFollowEveryByte) {
    // Two layers with one mask share pixels and hash; masks that differ only in a few edge
    // bytes hash apart.
    const std::string red = colour(0xFFFF0000);
    Engine engine = engineFor(scene({layer("quad", fullQuad, boxMask(0.8) + ", " + red),
                                     layer("quad", fullQuad, boxMask(0.8) + ", " + red),
                                     layer("quad", fullQuad, boxMask(0.8001) + ", " + red)}),
                              nullptr, 64, 36);
    const brv_draw_list* list = brv_engine_draw_list(engine.get(), 0);
    ASSERT_EQ(list->image_count, 3);
    const brv_mask_ref &a = list->images[0], &b = list->images[1], &c = list->images[2];
    // An address comparison again: equal masks must share one buffer, not merely hold equal bytes.
    EXPECT_EQ(a.pixels, b.pixels);
    EXPECT_EQ(a.hash, b.hash);
    int differing = 0;
    // The bound takes masks to be 1280 x 720 with one byte per pixel, whatever the output size;
    // here the output is only 64 x 36.
    for (int i = 0; i < 1280 * 720; ++i) {
        differing += a.pixels[i] != c.pixels[i];
    }
    // Both bounds give the hash check its meaning. With no differing byte the hashes would rightly
    // be equal, and with many a hash that skips bytes could still pass. The corner moves by 0.0001
    // * 1280 = 0.128 px, which touches only edge pixels.
    ASSERT_GT(differing, 0);
    ASSERT_LT(differing, 200);
    EXPECT_NE(a.hash, c.hash);
    // Copied by value, because a refers into the list of the earlier call.
    const uint64_t first = a.hash;
    list = brv_engine_draw_list(engine.get(), 1000);
    EXPECT_EQ(list->images[0].hash, first) << "an unchanged image keeps its hash from frame to frame";
}

TEST(DrawList, AFailedSceneChangeKeepsDrawingTheOldScene) {
    Engine engine = engineFor(scene({layer("quad", fullQuad, colour(0xFF00FF00))}), nullptr, 64, 36);
    ASSERT_EQ(brv_engine_draw_list(engine.get(), 0)->cmd_count, 1);
    // Cut-off JSON is refused with -2. The green layer must still be drawn afterwards, and the
    // empty scene below then shows that a valid change is still accepted after the failure.
    EXPECT_EQ(brv_engine_set_scene(engine.get(), "{\"mappings\": ["), -2);
    const brv_draw_list* list = brv_engine_draw_list(engine.get(), 0);
    ASSERT_EQ(list->cmd_count, 1);
    EXPECT_EQ(list->cmds[0].argb, 0xFF00FF00u);
    ASSERT_EQ(brv_engine_set_scene(engine.get(), "{}"), 0);
    EXPECT_EQ(brv_engine_draw_list(engine.get(), 0)->cmd_count, 0);
}

TEST(DrawList, StaysWholeWhileACpuFrameFillsTheCache) {
    // Thirty thin triangles with a stroke, their outlines spanning most of a 1920 x 1080 output
    // (a silhouette and a stroke image of about 1.7 MB each): one frame's images overfill the
    // 96 MiB cache, and a CPU frame at another time, where the outlines have moved, needs new
    // ones. The list handed out before must come through whole.
    std::vector<std::string> layers;
    // Each layer gets a slightly different corner, 0.900, 0.899 and so on, so that no two share a
    // cached outline at time 0.
    for (int i = 0; i < 30; ++i) {
        const std::string at = std::to_string(0.9 - 0.001 * i);
        layers.push_back(R"({"id": "l)" + std::to_string(i) +
                         R"(", "shape": {"kind": "triangle", "vertices": [[0,0],[1,)" + at + R"(],[0,0.002]]},
            "keyframes": [{"prop": "c1y", "timeMs": 0, "value": )" + at + R"(}, {"prop": "c1y", "timeMs": 1000, "value": 0.5}],
            "effects": {"stroke": {"width": 2}}, )" + colour(0xFFFFFFFF) + "}");
    }
    Engine engine = engineFor(scene(layers), nullptr, 1920, 1080);
    const brv_draw_list* list = brv_engine_draw_list(engine.get(), 0);
    // Two images for each of 30 layers. At about 1.7 MB each they come to some 102 MB, against 96
    // MiB, which is about 100.7 MB.
    ASSERT_EQ(list->image_count, 60);
    std::vector<std::vector<uint8_t>> before;
    for (int32_t i = 0; i < list->image_count; ++i) {
        const brv_mask_ref& image = list->images[i];
        before.emplace_back(image.pixels, image.pixels + static_cast<std::size_t>(image.width) * image.height);
    }
    brv_engine_set_threads(engine.get(), 4);
    std::vector<uint8_t> frame(1920 * 1080 * 4);
    // Time is in microseconds here and in milliseconds in the keyframes: 1'000'000 is the second
    // keyframe, where each c1y has reached 0.5.
    ASSERT_EQ(brv_engine_render(engine.get(), 1'000'000, frame.data(), 1920 * 4), 0);
    // The list is deliberately not fetched again: its old pointers must still lead to the bytes
    // copied before the render.
    for (int32_t i = 0; i < list->image_count; ++i) {
        const brv_mask_ref& image = list->images[i];
        ASSERT_EQ(std::memcmp(image.pixels, before[i].data(), before[i].size()), 0) << "image " << i;
    }
}
