#pragma once

// What the fuzz targets do with one input; the regression test replays saved inputs through the
// same bodies.
#include "brivon_engine.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace brv_fuzz {

// Both back ends' drawing of the engine's output at two times: the GPU draw list, then a CPU
// frame on one thread and on several bands. Sources named "v" (with pixels) and "d" (declared
// only) are there for layers that show them.
inline void draw(brv_engine* engine) {
    const uint8_t pixels[16] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 255, 255, 255, 255};
    brv_engine_set_source(engine, "v", pixels, 2, 2, 8);
    brv_engine_declare_source(engine, "d", 3, 1);
    std::vector<uint8_t> frame(64 * 36 * 4);
    for (int64_t t : {static_cast<int64_t>(0), static_cast<int64_t>(1'234'567)}) {
        brv_engine_draw_list(engine, t);
        brv_engine_set_threads(engine, t == 0 ? 1 : 3);
        brv_engine_render(engine, t, frame.data(), 64 * 4);
    }
}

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
    draw(engine);
    brv_engine_set_scene(engine, text.c_str());
    brv_engine_media_at(engine, 5'000'000, needs, 8);
    draw(engine);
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

// Raw bytes as the geometry functions' arguments: a small image size, a flag, a radius, then
// doubles read as points, vertices with handles, a quad and mesh offsets (any bit pattern, so
// infinities and NaN too).
inline void geometry(const uint8_t* data, std::size_t size) {
    if (size < 4) {
        return;
    }
    const int32_t w = 1 + data[0] % 48;
    const int32_t h = 1 + data[1] % 48;
    const bool invert = data[2] & 1;
    const int32_t radius = static_cast<int8_t>(data[3]) * ((data[2] & 2) ? 1 : 1 << 24);
    std::vector<double> values((size - 4) / sizeof(double));
    if (!values.empty()) {
        std::memcpy(values.data(), data + 4, values.size() * sizeof(double));
    }
    const auto value = [&values](std::size_t i) { return values.empty() ? 0.0 : values[i % values.size()]; };

    std::vector<brv_point> points(values.size() / 2);
    if (!points.empty()) {
        std::memcpy(points.data(), values.data(), points.size() * sizeof(brv_point));
    }
    std::vector<uint8_t> image(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    brv_raster_polygon(points.data(), static_cast<int32_t>(points.size()), image.data(), w, h, invert);
    brv_blur8(image.data(), w, h, value(0));
    brv_dilate8(image.data(), w, h, radius);
    brv_erode8(image.data(), w, h, radius / 3);

    std::vector<brv_vertex> vertices(values.size() / 6 + 1);
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        vertices[i] = brv_vertex{value(6 * i), value(6 * i + 1), static_cast<uint8_t>(data[(i + 2) % size] & 1),
                                 static_cast<uint8_t>(data[(i + 3) % size] & 2), value(6 * i + 2), value(6 * i + 3),
                                 value(6 * i + 4), value(6 * i + 5)};
    }
    brv_point* flat = nullptr;
    const int32_t count = brv_flatten(vertices.data(), static_cast<int32_t>(vertices.size()), &flat);
    if (flat && count > 0) {
        brv_raster_polygon(flat, count, image.data(), w, h, !invert);
    }
    std::free(flat);

    const brv_quad quad{{{value(0), value(1)}, {value(2), value(3)}, {value(4), value(5)}, {value(6), value(7)}}};
    const brv_homography forward = brv_h_unit_to_quad(quad);
    brv_homography back{};
    if (brv_h_invert(forward, &back)) {
        brv_h_apply(back, value(8), value(9));
    }
    std::vector<brv_point> offsets(static_cast<std::size_t>(data[0] % 5 + 1) * static_cast<std::size_t>(data[1] % 5 + 1));
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        offsets[i] = brv_point{value(2 * i), value(2 * i + 1)};
    }
    const brv_mesh mesh{data[0] % 5, data[1] % 5, offsets.data()};
    brv_mesh_offset_at(&mesh, value(10), value(11));
    brv_mesh_subdivisions(&mesh);
}

}  // namespace brv_fuzz
