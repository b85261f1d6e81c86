#pragma once

// What the fuzz targets do with one input; the regression test replays saved inputs through the
// same bodies.
#include "brivon_engine.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace brv_fuzz {

// A scene text: parsed, then driven through an engine as a renderer would.
inline void scene(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    char error[256];
    if (brv_scene* parsed = brv_scene_parse(text.c_str(), error, sizeof error)) {
        brv_scene_free(parsed);
    }
    brv_engine* engine = brv_engine_create(text.c_str(), 64, 36, nullptr);
    if (!engine) {
        return;
    }
    const float loud[5] = {1, 0.5f, 0.25f, 0.125f, 1};
    brv_media_need needs[8];
    for (int64_t t : {INT64_MIN, static_cast<int64_t>(-1), static_cast<int64_t>(0), static_cast<int64_t>(1'234'567),
                      static_cast<int64_t>(86'400'000'000), INT64_MAX}) {
        brv_engine_set_signals(engine, loud, 16);
        brv_engine_step_audio(engine, 16);
        brv_engine_media_at(engine, t, needs, 8);
    }
    brv_engine_set_audio_time(engine, 1e300);
    brv_engine_media_at(engine, 0, needs, 8);
    brv_engine_set_audio_time(engine, -1);
    brv_engine_set_scene(engine, text.c_str());
    brv_engine_media_at(engine, 5'000'000, needs, 8);
    brv_engine_envelope_at(engine, "", 1'000'000);
    brv_engine_destroy(engine);
}

// Track-signals bytes: parsed and sampled, also through an engine.
inline void signals(const uint8_t* data, std::size_t size) {
    const int32_t length = size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
    if (brv_signals* parsed = brv_signals_parse(data, length)) {
        float out[5];
        for (double t : {-1e300, -1.0, 0.0, 0.5, 10.0, 1e6, 1e300}) {
            brv_signals_at(parsed, out, t);
        }
        brv_signals_at(parsed, out, static_cast<double>(parsed->frame_count) * 1000.0 / parsed->frames_per_second);
        brv_signals_free(parsed);
    }
    brv_engine* engine = brv_engine_create(R"({"audioTracks": [{"id": "t", "clips": [{"lengthMs": 60000, "path": "a"}]}],
        "mappings": [{"modulations": [{"id": "m", "source": "bass", "prop": "opacity", "track": "t"}]}]})",
                                           8, 8, nullptr);
    if (engine && brv_engine_set_track_signals(engine, "a", data, length) == 0) {
        brv_engine_envelope_at(engine, "m", 2'000'000);
    }
    brv_engine_destroy(engine);
}

}  // namespace brv_fuzz
