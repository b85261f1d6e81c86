/*
 * Pins the JSON text of an output state: the scene plus transport, video and audio clock values.
 * States are written and compared as exact text, read back, and fed malformed values. The scene
 * part is the same in most texts, so the helpers build it once and the tests spell out only the
 * keys that follow it.
 */
#include "ModelTestSupport.h"

#include "model/OutputState.h"
#include "model/SceneJsonWriter.h"

#include <stdexcept>

using namespace brivon;
using brivon::testing::colourLayer;
using brivon::testing::english;
using brivon::testing::sceneWith;

namespace {

// Decoding and reading are one step here, so an error raised by either reaches the test.
OutputStatePtr readState(const QByteArray& text) {
    return OutputState::fromJson(decodeJson(text), english());
}

QByteArray writeState(const OutputStatePtr& state) {
    return encodeJson(state->toJson());
}

// Encoded by the scene writer itself, so these tests do not depend on how a scene is spelled.
const QByteArray defaultSceneText = encodeJson(toJson(*Scene::defaultScene()));

// The rest is spliced in directly behind the scene value, so it must be empty or begin with a
// comma.
QByteArray stateText(const QByteArray& rest) {
    return R"({"scene":)" + defaultSceneText + rest + "}";
}

}  // namespace

// The volumes are set but do not appear in the text. Positions are whole numbers and speeds carry
// a decimal point, and both maps keep insertion order: library/b.mp4 stays ahead of assets/a.mp4,
// which sorting would reverse.
TEST(OutputState, WrittenKeysFollowTheTransportAndTheAudioClock) {
    const OutputStatePtr playing = OutputState::make({.scene = Scene::defaultScene(),
                                                      .mode = OutputMode::testPattern,
                                                      .playing = true,
                                                      .videoPositions = {{"library/b.mp4", 1500}, {"assets/a.mp4", 0}},
                                                      .videoSpeeds = {{"library/b.mp4", 2.0}, {"assets/a.mp4", 0.5}},
                                                      .videosPlayedOnce = {"library/b.mp4"},
                                                      .upcomingImages = {"library/c.jpg"},
                                                      .videoVolumes = {{"library/b.mp4", 0.3}},
                                                      .audioClockOriginMs = 1700000000020,
                                                      .audioReady = 2});
    EXPECT_EQ(writeState(playing), stateText(R"(,"mode":"testPattern","playing":true,"videoPositions":{"library/b.mp4":1500,)"
                                        R"("assets/a.mp4":0},"videoSpeeds":{"library/b.mp4":2.0,"assets/a.mp4":0.5},)"
                                        R"("videosPlayedOnce":["library/b.mp4"],)"
                                        R"("upcomingImages":["library/c.jpg"],"audioClockOriginMs":1700000000020,"audioReady":2)"));

    // An audio time or clock origin that is not set leaves its key out, and so do empty lists of
    // played videos and upcoming images and a readiness of 0. Mode, playing, positions and speeds
    // are written even when empty or default.
    const OutputStatePtr paused = OutputState::make({.scene = Scene::defaultScene(), .audioTimeMs = 4250});
    EXPECT_EQ(writeState(paused),
              stateText(R"(,"mode":"normal","playing":false,"videoPositions":{},"videoSpeeds":{},"audioTimeMs":4250)"));

    EXPECT_EQ(writeState(OutputState::empty(OutputMode::blackout)),
              stateText(R"(,"mode":"blackout","playing":false,"videoPositions":{},"videoSpeeds":{})"));
}

// Every field gets a value different from its default, so a key that the reader ignores shows up
// as a difference.
TEST(OutputState, ReadBackKeepsAllButVolumesAndReadiness) {
    const ScenePtr scene = sceneWith({colourLayer("a")});
    const OutputStatePtr state = OutputState::make({.scene = scene,
                                                    .mode = OutputMode::blackout,
                                                    .playing = true,
                                                    .videoPositions = {{"v.mp4", 500}},
                                                    .videoSpeeds = {{"v.mp4", 1.25}},
                                                    .videosPlayedOnce = {"v.mp4"},
                                                    .upcomingImages = {"a.png", "b.jpg"},
                                                    .videoVolumes = {{"v.mp4", 0.5}},
                                                    .audioTimeMs = -20,
                                                    .audioClockOriginMs = 1234567890,
                                                    .audioReady = 1});
    const OutputStatePtr back = readState(writeState(state));
    // Reading builds new scene objects, so the scenes are compared by their text rather than by
    // pointer.
    EXPECT_EQ(encodeJson(toJson(*back->scene)), encodeJson(toJson(*scene)));
    EXPECT_EQ(back->mode, OutputMode::blackout);
    EXPECT_TRUE(back->playing);
    EXPECT_EQ(back->videoPositions, state->videoPositions);
    EXPECT_EQ(back->videoSpeeds, state->videoSpeeds);
    EXPECT_EQ(back->upcomingImages, state->upcomingImages);
    EXPECT_EQ(back->videosPlayedOnce, state->videosPlayedOnce);
    // Negative audio times are legal and must survive the trip.
    EXPECT_EQ(back->audioTimeMs, std::optional<qint64>(-20));
    EXPECT_EQ(back->audioClockOriginMs, std::optional<qint64>(1234567890));
    // Volumes are never in the text, and readiness falls back to 0 on reading although the writer
    // has a key for it.
    EXPECT_TRUE(back->videoVolumes.empty());
    EXPECT_EQ(back->audioReady, 0);
}

TEST(OutputState, Reading) {
    // With the scene alone, the other keys take their defaults.
    EXPECT_EQ(readState(stateText(""))->mode, OutputMode::normal);
    EXPECT_FALSE(readState(stateText(""))->playing);
    EXPECT_TRUE(readState(stateText(""))->videosPlayedOnce.isEmpty()) << "a state from before: every video loops";
    EXPECT_EQ(readState(stateText(R"(,"mode":"testPattern")"))->mode, OutputMode::testPattern);
    EXPECT_EQ(*readState(stateText(R"(,"videoPositions":{"v.mp4":1500})"))->videoPositions.find("v.mp4"), 1500);
    // Audio times accept fractions and drop them toward zero: 1234.9 becomes 1234 and -7.5 becomes
    // -7, where rounding down would give -8.
    EXPECT_EQ(readState(stateText(R"(,"audioTimeMs":1234.9,"audioClockOriginMs":-7.5)"))->audioTimeMs, std::optional<qint64>(1234));
    EXPECT_EQ(readState(stateText(R"(,"audioClockOriginMs":-7.5)"))->audioClockOriginMs, std::optional<qint64>(-7));

    // An unknown mode name is a string, so it passes the type check and fails on its value; a mode
    // of 1 below fails on its type.
    EXPECT_THROW(readState(stateText(R"(,"mode":"strobe")")), std::invalid_argument);
    // Unlike the audio times, a video position must be a whole number in the text: 1500.0 is
    // refused although it equals 1500.
    for (const char* bad : {R"(,"videoPositions":{"v.mp4":1500.0})", R"(,"videoSpeeds":{"v.mp4":"fast"})",
                            R"(,"videoPositions":[])", R"(,"playing":"yes")", R"(,"mode":1)", R"(,"upcomingImages":[1])",
                            R"(,"videosPlayedOnce":"v.mp4")", R"(,"videosPlayedOnce":[true])"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(readState(stateText(bad)), JsonTypeError);
    }
    // The scene is the one key that must be present.
    EXPECT_THROW(readState(R"({"mode":"normal"})"), JsonTypeError);
}
