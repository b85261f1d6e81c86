// What of the audio can move an engine's picture between two frames: live sources being fed,
// envelopes still held, modulations that follow an audio file track.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace brv_test;

namespace {

std::string sceneWith(const std::string& modulations) {
    return R"({"audioTracks": [{"id": "file", "clips": []}, {"id": "mic", "input": {"device": "x"}, "clips": []}],
               "mappings": [{"id": "a", "modulations": [)" + modulations + "]}]}";
}

}  // namespace

TEST(AudioInputs, ModulationsTellWhatCanMoveThePicture) {
    struct Case {
        const char* what;
        std::string modulations;
        int32_t idle;
        int32_t fed;
    };
    const std::vector<Case> cases = {
        {"no modulation", "", 0, 0},
        {"the default input", R"({"id": "m", "source": "level", "prop": "opacity"})", 0, BRV_AUDIO_LIVE},
        {"disabled", R"({"id": "m", "source": "level", "prop": "opacity", "enabled": false})", 0, 0},
        {"an audio file track", R"({"id": "f", "source": "level", "prop": "opacity", "track": "file"})",
         BRV_AUDIO_TRACK, BRV_AUDIO_TRACK},
        {"both", R"({"id": "m", "source": "level", "prop": "opacity"},
                    {"id": "f", "source": "bass", "prop": "opacity", "track": "file"})",
         BRV_AUDIO_TRACK, BRV_AUDIO_LIVE | BRV_AUDIO_TRACK},
    };
    const std::vector<float> loud(480, 0.8f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine engine = engineFor(sceneWith(c.modulations));
        ASSERT_TRUE(engine);
        EXPECT_EQ(brv_engine_audio_inputs(engine.get()), c.idle);
        {
            LiveSource input("", 48000);
            brv_audio_source_push("", loud.data(), static_cast<int32_t>(loud.size()));
            EXPECT_EQ(brv_engine_audio_inputs(engine.get()), c.fed);
            brv_engine_step_audio(engine.get(), 16);
        }
        // A held envelope still moves the picture once: the next step lets it go.
        const int32_t held = brv_engine_audio_inputs(engine.get());
        EXPECT_EQ(held, c.fed);
        brv_engine_step_audio(engine.get(), 16);
        EXPECT_EQ(brv_engine_audio_inputs(engine.get()), c.idle);
    }
    EXPECT_EQ(brv_engine_audio_inputs(nullptr), 0);
}
