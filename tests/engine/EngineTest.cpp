/*
 * Exercises the engine handle through its C interface: creating it, picking the layers of one
 * output, changing scenes and asking which media a moment needs. Failures come back as a null
 * handle or a negative code, with the text left in brv_last_error; bad arguments mostly give -1
 * and JSON that does not parse gives -2. A refused call must leave the engine as it was, so
 * several tests look at the engine again after a failure. Error texts are compared word for word,
 * in Portuguese, so changing one means changing it here too.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace brv_test;

namespace {

// "c" names no output, and "d" names "main", which is not among the listed outputs. Both matter to
// the choice of layers below.
const char* const twoOutputs = R"({
    "outputs": [{"id": "out-1", "resolution": [1280, 720]}, {"id": "out-2"}],
    "mappings": [
        {"id": "a", "output": "out-1", "shape": {"kind": "quad", "vertices": [[0,0],[1,0],[1,1],[0,1]]}},
        {"id": "b", "output": "out-2"},
        {"id": "c"},
        {"id": "d", "output": "main"}
    ]})";

// brv_engine_media_at returns how many keys there are, which may be more than it wrote, so the
// loop stops at the size of the buffer too. The keys are copied into strings and so outlast a
// later scene change.
std::vector<std::string> mediaKeys(brv_engine* engine, int64_t tUs) {
    brv_media_need needs[16] = {};
    const int32_t count = brv_engine_media_at(engine, tUs, needs, 16);
    std::vector<std::string> keys;
    for (int32_t i = 0; i < count && i < 16; ++i) {
        keys.emplace_back(needs[i].key);
    }
    return keys;
}

// extra is spliced in right after the paint, so it must begin with a comma.
std::string videoLayer(const std::string& id, const std::string& path, const std::string& extra = "") {
    return R"({"id": ")" + id + R"(", "paint": {"type": "video", "path": ")" + path + R"("})" + extra + "}";
}

}  // namespace

TEST(EngineHandle, CreateRefusesBadArgumentsAndEmptiesTheLastErrorOnSuccess) {
    struct Case {
        const char* json;
        int32_t w, h;
    } bad[] = {{nullptr, 10, 10}, {"{}", 0, 10}, {"{}", 10, 0}, {"{}", -4, 10}};
    for (const Case& c : bad) {
        EXPECT_EQ(brv_engine_create(c.json, c.w, c.h, nullptr), nullptr);
        EXPECT_STREQ(brv_last_error(), "argumentos inválidos");
    }
    // The loop above has left an error text behind, so an empty one here proves that success
    // clears it.
    Engine engine = engineFor("{}");
    ASSERT_TRUE(engine);
    EXPECT_STREQ(brv_last_error(), "");

    EXPECT_EQ(brv_engine_create("{\"mappings\": [", 10, 10, nullptr), nullptr);
    // rfind with position 0 only tests whether the text starts this way; what follows depends on
    // where the parser stopped.
    EXPECT_EQ(std::string(brv_last_error()).rfind("JSON inválido perto de: ", 0), 0u);
}

TEST(EngineHandle, OutputsAndSourcesAboveTheSizeLimitsAreRefused) {
    // The expected messages below spell both limits out in digits, so a change of either constant
    // should stop the build here.
    static_assert(BRV_MAX_SIDE == 16384 && BRV_MAX_PIXELS == 1 << 28);
    Engine engine = engineFor("{}");
    const uint8_t pixel[4] = {};
    // The pairs go over by one pixel on each side in turn, then by a product that 32 bits still
    // hold, 30000 * 30000 = 900,000,000, and last by one that they do not.
    const std::pair<int32_t, int32_t> tooLarge[] = {
        {BRV_MAX_SIDE + 1, 1}, {1, BRV_MAX_SIDE + 1}, {1, INT32_MAX}, {30000, 30000}, {INT32_MAX, INT32_MAX}};
    for (const auto& [w, h] : tooLarge) {
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        const std::string limit = " px acima do limite (16384 px por lado, 268435456 px no total): ";
        EXPECT_EQ(brv_engine_create("{}", w, h, nullptr), nullptr) << size;
        EXPECT_EQ(brv_last_error(), "tamanho " + size + limit + "saída");
        EXPECT_EQ(brv_engine_declare_source(engine.get(), "big.mp4", w, h), -1) << size;
        EXPECT_EQ(brv_last_error(), "tamanho " + size + limit + "fonte big.mp4");
        // Refused before a byte is read.
        EXPECT_EQ(brv_engine_set_source(engine.get(), "big.png", pixel, w, h, 4), -1) << size;
        EXPECT_EQ(brv_last_error(), "tamanho " + size + limit + "fonte big.png");
    }
    // A refused source must not leave an entry in the table.
    EXPECT_EQ(brv_engine_sources(engine.get())->count, 0);

    // Both limits are inclusive: 16384 * 16384 is 2^28, exactly the most pixels allowed.
    const std::pair<int32_t, int32_t> largest[] = {{BRV_MAX_SIDE, 1}, {1, BRV_MAX_SIDE}, {BRV_MAX_SIDE, BRV_MAX_SIDE}};
    for (const auto& [w, h] : largest) {
        EXPECT_TRUE(Engine(brv_engine_create("{}", w, h, nullptr))) << w << "x" << h;
        EXPECT_STREQ(brv_last_error(), "");
        // The same name is declared again with another size on each pass, which must be accepted.
        EXPECT_EQ(brv_engine_declare_source(engine.get(), "whole.mp4", w, h), 0);
    }
}

TEST(EngineHandle, SelectsTheLayersOfItsOutput) {
    // Null and the empty string both choose the first listed output, and a layer without an output
    // belongs there too, so "out-1" gets "a" and "c". When a scene lists no outputs, as in the
    // last case, "main" takes that place and gets "x" and "y". An unknown name is no error, just
    // an engine without layers.
    struct Case {
        const char* json;
        const char* output;
        int32_t layers;
    } cases[] = {
        {twoOutputs, nullptr, 2},  // "a" and "c", which has no output of its own
        {twoOutputs, "", 2},
        {twoOutputs, "out-1", 2},
        {twoOutputs, "out-2", 1},
        {twoOutputs, "main", 1},
        {twoOutputs, "out-9", 0},
        {R"({"mappings": [{"id": "x"}, {"id": "y", "output": "main"}, {"id": "z", "output": "out-1"}]})", nullptr, 2},
    };
    for (const Case& c : cases) {
        Engine engine = engineFor(c.json, c.output);
        ASSERT_TRUE(engine);
        EXPECT_EQ(brv_engine_layer_count(engine.get()), c.layers) << (c.output ? c.output : "(null)");
    }
    EXPECT_EQ(brv_engine_layer_count(nullptr), 0);
}

TEST(EngineHandle, AFailedSceneChangeKeepsTheOldSceneWhole) {
    const std::string first = R"({"mappings": [)" + videoLayer("v1", "one.mp4") + "," + videoLayer("v2", "two.mp4") + "]}";
    Engine engine = engineFor(first);
    ASSERT_EQ(mediaKeys(engine.get(), 0), (std::vector<std::string>{"one.mp4", "two.mp4"}));

    EXPECT_EQ(brv_engine_set_scene(engine.get(), R"({"mappings": [{"id": "x"})"), -2);
    EXPECT_EQ(std::string(brv_last_error()).rfind("JSON inválido perto de: ", 0), 0u);
    // Layers and media are both checked, so a scene that was replaced only in part would show.
    EXPECT_EQ(brv_engine_layer_count(engine.get()), 2);
    EXPECT_EQ(mediaKeys(engine.get(), 0), (std::vector<std::string>{"one.mp4", "two.mp4"}));

    EXPECT_EQ(brv_engine_set_scene(engine.get(), nullptr), -1);
    EXPECT_EQ(brv_engine_set_scene(nullptr, "{}"), -1);

    const std::string second = R"({"mappings": [)" + videoLayer("v3", "three.mp4") + "]}";
    EXPECT_EQ(brv_engine_set_scene(engine.get(), second.c_str()), 0);
    EXPECT_EQ(mediaKeys(engine.get(), 0), (std::vector<std::string>{"three.mp4"}));

    const std::string elsewhere = R"({"outputs": [{"id": "out-1"}, {"id": "out-2"}],
        "mappings": [)" + videoLayer("v4", "four.mp4", R"(, "output": "out-2")") + "]}";
    // A scene that leaves this output empty is still a success, with no layers and no media.
    EXPECT_EQ(brv_engine_set_scene(engine.get(), elsewhere.c_str()), 0);
    EXPECT_EQ(brv_engine_layer_count(engine.get()), 0) << "the engine stays on the output it was made for";
    EXPECT_TRUE(mediaKeys(engine.get(), 0).empty());
}

TEST(EngineHandle, MediaPositionsOncePerKeyOfVisibleLayers) {
    // "a" and "b" share one file and count once. "c" is hidden itself, "d" through its group, and
    // "f" is a plain colour that needs no media. That leaves four keys, in layer order.
    const std::string json = R"({"groups": [{"id": "hidden", "visible": false}], "mappings": [)" +
                             videoLayer("a", "clip.mp4") + "," + videoLayer("b", "clip.mp4") + "," +
                             videoLayer("c", "off.mp4", R"(, "visible": false)") + "," +
                             videoLayer("d", "grouped.mp4", R"(, "groupId": "hidden")") + "," +
                             R"({"id": "e", "paint": {"type": "image", "path": "still.png"}},
                                {"id": "f", "paint": {"type": "color"}},
                                {"id": "g", "paint": {"type": "text"}},
                                {"id": "h", "clips": [{"startMs": 1000, "lengthMs": 4000, "speed": 0.5,
                                  "trimStartMs": 200, "paint": {"type": "asset_video", "asset": "assets/loop.mp4"}}]}
                             ]})";
    Engine engine = engineFor(json);
    brv_media_need needs[8] = {};
    ASSERT_EQ(brv_engine_media_at(engine.get(), 2'500'000, needs, 8), 4);
    EXPECT_STREQ(needs[0].key, "clip.mp4");
    // Without clips, a video runs along with the scene time, while the still image below stays at
    // position 0.
    EXPECT_EQ(needs[0].media_us, 2'500'000);
    EXPECT_EQ(needs[0].speed, 1.0);
    EXPECT_STREQ(needs[1].key, "still.png");
    EXPECT_EQ(needs[1].media_us, 0);
    EXPECT_EQ(needs[1].speed, 1.0);
    // Text has no file, so its key is made from the id of the layer.
    EXPECT_STREQ(needs[2].key, "text:g");
    EXPECT_STREQ(needs[3].key, "assets/loop.mp4");
    EXPECT_EQ(needs[3].media_us, 950'000);  // 200 ms trim + 1500 ms at half speed
    EXPECT_EQ(needs[3].speed, 0.5);

    // Only two entries fit; the call must stop writing there and still return the full count. With
    // a null buffer and size 0 it serves to find out how much room is needed.
    brv_media_need two[2] = {};
    EXPECT_EQ(brv_engine_media_at(engine.get(), 2'500'000, two, 2), 4) << "every key counts, written or not";
    EXPECT_STREQ(two[1].key, "still.png");
    EXPECT_EQ(brv_engine_media_at(engine.get(), 2'500'000, nullptr, 0), 4);
    EXPECT_EQ(brv_engine_media_at(engine.get(), 0, needs, 8), 3) << "before its clip, the last layer shows no paint";
    EXPECT_EQ(brv_engine_media_at(nullptr, 0, needs, 8), 0);
}

TEST(EngineHandle, MediaPositionsRoundHalfMicrosecondsAwayFromZero) {
    Engine engine = engineFor(R"({"mappings": [{"clips": [{"startMs": 0, "lengthMs": 100000, "speed": 0.0005,
                                   "paint": {"type": "video", "path": "v"}}]}]})");
    brv_media_need need{};
    ASSERT_EQ(brv_engine_media_at(engine.get(), 1'000, &need, 1), 1);  // 1 ms at speed 0.0005: 0.5 us
    // Cutting off the fraction or rounding half to even would both give 0 here.
    EXPECT_EQ(need.media_us, 1);
}

TEST(EngineHandle, RenderChecksItsArguments) {
    Engine engine = engineFor("{}", nullptr, 8, 2);
    std::vector<uint8_t> pixels(8 * 4 * 2);
    // A row of 8 pixels needs 32 bytes, so 31 is the largest stride that must be refused. It has a
    // code of its own, -2, apart from the -1 for null pointers.
    EXPECT_EQ(brv_engine_render(engine.get(), 0, pixels.data(), 8 * 4 - 1), -2);
    EXPECT_STREQ(brv_last_error(), "stride menor que width*4");
    EXPECT_EQ(brv_engine_render(engine.get(), 0, nullptr, 8 * 4), -1);
    EXPECT_EQ(brv_engine_render(nullptr, 0, pixels.data(), 8 * 4), -1);
    EXPECT_EQ(brv_engine_draw_list(nullptr, 0), nullptr);
}

// The calls without a result only have to return. Those with one give the same answer as for other
// bad input, such as -1 for an envelope that does not exist, so callers need no extra case for a
// null engine.
TEST(EngineHandle, NullHandlesAreHarmless) {
    brv_engine_destroy(nullptr);
    brv_engine_set_media_root(nullptr, "/tmp");
    brv_engine_set_audio_time(nullptr, 5);
    brv_engine_step_audio(nullptr, 16);
    const float signals[5] = {1, 1, 1, 1, 1};
    brv_engine_set_signals(nullptr, signals, 16);
    brv_engine_set_threads(nullptr, 4);
    EXPECT_EQ(brv_engine_envelope_at(nullptr, "m", 0), -1.0);
    EXPECT_EQ(brv_engine_set_track_signals(nullptr, "k", nullptr, 0), -1);
    EXPECT_EQ(brv_engine_sources(nullptr), nullptr);
    EXPECT_EQ(brv_engine_declare_source(nullptr, "k", 1, 1), -1);
    EXPECT_STREQ(brv_version(), "0.1.0");
}
