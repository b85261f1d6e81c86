#pragma once

// Helpers for the drawing tests: scenes written in a few lines, layers resolved without an
// engine, frames rendered by one, and pixels read back.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace brv_test {

using Rgba = std::array<int, 4>;

// A layer object of a scene: shape kind, normalised vertices as "[[x,y],...]", and the rest of
// the layer's keys (paint, effects, mask...) as JSON text.
inline std::string layer(const std::string& kind, const std::string& vertices, const std::string& rest) {
    return R"({"id": "l", "shape": {"kind": ")" + kind + R"(", "vertices": )" + vertices + "}" +
           (rest.empty() ? "" : ", " + rest) + "}";
}

inline std::string scene(const std::vector<std::string>& layers) {
    std::string json = R"({"mappings": [)";
    for (std::size_t i = 0; i < layers.size(); ++i) {
        json += (i ? "," : "") + layers[i];
    }
    return json + "]}";
}

inline std::string colour(uint32_t argb) {
    return R"("paint": {"type": "color", "argb": )" + std::to_string(argb) + "}";
}

constexpr const char* fullQuad = "[[0,0],[1,0],[1,1],[0,1]]";

// The offsets of a mesh's `count` points as JSON text: [0, 0] each, but for the points listed in
// `moved` (index in row order, offset as JSON text).
inline std::string meshOffsets(int count, const std::vector<std::pair<int, std::string>>& moved) {
    std::string offsets = "[";
    for (int i = 0; i < count; ++i) {
        std::string offset = "[0, 0]";
        for (const auto& [index, text] : moved) {
            if (index == i) {
                offset = text;
            }
        }
        offsets += std::string(i ? "," : "") + offset;
    }
    return offsets + "]";
}

// The layers of a scene resolved at time 0, each with its own vertex slot, as the engine does.
class Resolved {
public:
    explicit Resolved(const std::string& json) : scene_(parse(json)) {
        if (!scene_) {
            ADD_FAILURE() << "cena inválida";
            return;
        }
        const int32_t count = scene_->layer_count;
        slots_.resize(static_cast<std::size_t>(count));
        records_.resize(static_cast<std::size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            slots_[i].resize(2 * static_cast<std::size_t>(std::max(scene_->layers[i].vertex_count, 1)));
            brv_layer_resolve(scene_.get(), &scene_->layers[i], slots_[i].data(), &records_[i], 0);
        }
    }
    const brv_resolved* data() const { return records_.data(); }
    int32_t count() const { return static_cast<int32_t>(records_.size()); }
    const brv_resolved& operator[](std::size_t i) const { return records_[i]; }

private:
    Scene scene_;
    std::vector<std::vector<double>> slots_;
    std::vector<brv_resolved> records_;
};

// One layer prepared for a W x H output; the record is freed with the helper.
class Prepared {
public:
    Prepared(const std::string& json, int32_t w, int32_t h, brv_cache* cache = nullptr,
             const brv_sources* sources = nullptr, std::size_t index = 0)
        : resolved_(json) {
        ok = brv_prepare(&prep, &resolved_[index], sources, w, h, cache);
    }
    ~Prepared() { brv_prep_free(&prep); }
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;

    brv_prep prep{};
    bool ok = false;

private:
    Resolved resolved_;
};

// A frame of an engine's output, rendered on the CPU.
class Frame {
public:
    Frame(int32_t w, int32_t h, int32_t stride = 0) : w_(w), h_(h), stride_(stride ? stride : w * 4) {
        pixels_.assign(static_cast<std::size_t>(stride_) * static_cast<std::size_t>(h), 0xAB);
    }
    uint8_t* data() { return pixels_.data(); }
    int32_t stride() const { return stride_; }
    Rgba at(int32_t x, int32_t y) const {
        const uint8_t* p = pixels_.data() + static_cast<std::size_t>(y) * stride_ + 4 * static_cast<std::size_t>(x);
        return {p[0], p[1], p[2], p[3]};
    }
    const std::vector<uint8_t>& bytes() const { return pixels_; }
    int32_t width() const { return w_; }
    int32_t height() const { return h_; }

private:
    int32_t w_, h_, stride_;
    std::vector<uint8_t> pixels_;
};

inline Frame renderScene(brv_engine* engine, int32_t w, int32_t h, int32_t threads = 1, int64_t tUs = 0) {
    Frame frame(w, h);
    brv_engine_set_threads(engine, threads);
    EXPECT_EQ(brv_engine_render(engine, tUs, frame.data(), frame.stride()), 0);
    return frame;
}

inline Frame renderScene(const std::string& json, int32_t w, int32_t h, int32_t threads = 1) {
    Engine engine = engineFor(json, nullptr, w, h);
    EXPECT_TRUE(engine) << brv_last_error();
    return renderScene(engine.get(), w, h, threads);
}

// An RGBA picture of w x h whose pixel colour comes from f(x, y).
template <class F>
std::vector<uint8_t> picture(int32_t w, int32_t h, F f) {
    std::vector<uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const Rgba c = f(x, y);
            for (int k = 0; k < 4; ++k) {
                rgba[(static_cast<std::size_t>(y) * w + x) * 4 + k] = static_cast<uint8_t>(c[k]);
            }
        }
    }
    return rgba;
}

inline bool near(const Rgba& a, const Rgba& b, int tolerance) {
    for (int k = 0; k < 4; ++k) {
        if (std::abs(a[k] - b[k]) > tolerance) {
            return false;
        }
    }
    return true;
}

inline std::string show(const Rgba& c) {
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ", " +
           std::to_string(c[3]) + ")";
}

}  // namespace brv_test
