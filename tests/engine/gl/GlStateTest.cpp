// Output-state messages as the GPU renderer reads them.
#include "GlOutputState.h"

#include <gtest/gtest.h>

namespace brivon {
namespace {

// Joins text into a message, so a caller can pass any JSON as the scene. `rest` holds further
// members without a leading comma, and an empty one adds nothing.
QString withScene(const std::string& scene, const std::string& rest = "") {
    return QString::fromStdString(R"({"scene": )" + scene + (rest.empty() ? "" : ", " + rest) + "}");
}

// One bad entry spoils the whole list: the 7 after a good output sends both sides back to 1920 ×
// 1080, as do a zero, a negative, a string or the wrong number of values. Usable numbers lose
// their fraction and are held between 1 and 16384, so 720.9 gives 720, 0.5 gives 1 and 1e30 gives
// 16384.
TEST(GlOutputStateTest, TheSizeComesFromTheFirstOutputsResolution) {
    struct Case {
        std::string outputs;
        qint64 width, height;
    } cases[] = {
        {R"([{"resolution": [1280, 720.9]}, {"resolution": [640, 480]}])", 1280, 720},
        {R"([{"resolution": [0.5, 3]}])", 1, 3},
        {R"([{"resolution": [1e30, 1e30]}])", 16384, 16384},
        {R"([{"resolution": [0, 720]}])", 1920, 1080},
        {R"([{"resolution": [-5, 720]}])", 1920, 1080},
        {R"([{"resolution": [1280]}])", 1920, 1080},
        {R"([{"resolution": [1280, 720, 1]}])", 1920, 1080},
        {R"([{"resolution": ["1280", 720]}])", 1920, 1080},
        {R"([{"resolution": [1280, 720]}, 7])", 1920, 1080},
        {R"([])", 1920, 1080},
        {R"({})", 1920, 1080},
    };
    for (const Case& c : cases) {
        const auto state = GlOutputState::parse(withScene(R"({"outputs": )" + c.outputs + "}"));
        ASSERT_TRUE(state) << c.outputs;
        EXPECT_EQ(state->width, c.width) << c.outputs;
        EXPECT_EQ(state->height, c.height) << c.outputs;
    }
    EXPECT_EQ(GlOutputState::parse(withScene("{}"))->width, 1920) << "a scene without outputs";
}

// Values are judged one by one: an unusable one is left out while its neighbours stay, and the
// message still parses.
TEST(GlOutputStateTest, ReadsTheTransportAndDropsWhatItCannotUse) {
    const auto state = GlOutputState::parse(withScene(
        "{}", R"("mode": "testPattern", "playing": true, "audioTimeMs": 12.5, "audioClockOriginMs": "soon",
                 "videoPositions": {"library/a.mp4": 1234.5678, "library/b.mp4": "later", "library/c.mp4": -2.9,
                                    "library/d.mp4": 1e300},
                 "videoSpeeds": {"library/a.mp4": 2, "library/b.mp4": -1, "library/c.mp4": "fast", "library/d.mp4": 0})"));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->mode, "testPattern");
    EXPECT_TRUE(state->playing);
    // Milliseconds become whole microseconds, cut and not rounded: 1234.5678 ms is 1234567.8 µs
    // and gives 1234567. Negative positions stay, and 1e300 is held at 9.2e18, just inside a
    // signed 64-bit integer.
    EXPECT_EQ(state->positions, (std::map<std::string, std::int64_t>{
                                    {"library/a.mp4", 1'234'567}, {"library/c.mp4", -2'900}, {"library/d.mp4", 9'200'000'000'000'000'000}}));
    // A negative speed plays at 1.
    EXPECT_EQ(state->speeds, (std::map<std::string, double>{{"library/a.mp4", 2}, {"library/b.mp4", 1}, {"library/d.mp4", 0}}));
    EXPECT_EQ(state->audioTimeMs, 12.5);
    EXPECT_EQ(state->audioClockOriginMs, std::nullopt);

    // A mode or playing flag of the wrong type falls back to its default and does not reject the
    // message.
    const auto plain = GlOutputState::parse(withScene("{}", R"("mode": 3, "playing": "yes")"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->mode, "normal");
    EXPECT_FALSE(plain->playing);
    EXPECT_TRUE(plain->positions.empty());
    EXPECT_EQ(plain->audioTimeMs, std::nullopt);
}

// A refusal is an empty optional. The last text opens hundreds of nested arrays and closes none,
// and parse has to return from it too.
TEST(GlOutputStateTest, TakesOnlyObjectsWithASceneObject) {
    for (const char* text : {"", "mediaReset", "[1, 2]", "{\"mode\": \"blackout\"}", "{\"scene\": []}", "{\"scene\": ",
                             "{\"scene\": {\"a\": [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
                             "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
                             "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
                             "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["}) {
        EXPECT_FALSE(GlOutputState::parse(QString::fromLatin1(text))) << text;
    }
}

TEST(GlOutputStateTest, LayersLoseClipsKeyframesAndGroupButKeepModulations) {
    const auto state = GlOutputState::parse(withScene(
        R"({"groups": [{"id": "g", "opacity": 0.5}], "mappings": [{"id": "a", "opacity": 0.25, "groupId": "g",
             "keyframes": [{"prop": "opacity", "timeMs": 0, "value": 1}], "clips": [{"startMs": 0, "lengthMs": 10}],
             "modulations": [{"id": "m", "source": "level", "prop": "opacity"}]}, 5]})"));
    ASSERT_TRUE(state);
    // The text is compared exactly, so member order and the lack of spaces count. The layer keeps
    // its own 0.25, not multiplied by the group's 0.5, and the 5 that is no layer passes through.
    EXPECT_EQ(state->sceneText,
              R"({"groups":[{"id":"g","opacity":0.5}],"mappings":[{"id":"a","opacity":0.25,)"
              R"("modulations":[{"id":"m","source":"level","prop":"opacity"}]},5]})");
    EXPECT_EQ(encodeJson(state->scene), state->sceneText);
}

}  // namespace
}  // namespace brivon
