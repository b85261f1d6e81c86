#pragma once

#include <array>
#include <cstdint>

namespace brivon {

// The uniform block U of every program (std140: eight vec4 and two ivec4), filled per draw.
struct GlUniforms {
    std::array<float, 4> view{};     // target size in pixels
    std::array<float, 4> place{};    // output pixels → target pixels: scale, offset x, offset y
    std::array<float, 4> color{};    // RGBA 0..1
    std::array<float, 4> invA{};     // design point → content point, first row
    std::array<float, 4> invB{};     // second row
    std::array<float, 4> cover{};    // cover scale, offset x, offset y, opacity
    std::array<float, 4> texSize{1, 1, 1, 1};  // width, height; for strips: rows of each, how many
    std::array<float, 4> clipRect{}; // silhouette in output pixels: x, y, w, h
    std::array<std::int32_t, 4> flags{};   // has texture, has mask, has clip, ellipse
    std::array<std::int32_t, 4> flags2{};  // luma key, source premultiplied, source in strips

    // A 32-bit ARGB colour as RGBA 0..1.
    static std::array<float, 4> rgba(std::uint32_t argb) {
        return {static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
                static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>((argb >> 24) & 0xFF) / 255.0f};
    }
};

static_assert(sizeof(GlUniforms) == 160, "U is 160 bytes");

}  // namespace brivon
