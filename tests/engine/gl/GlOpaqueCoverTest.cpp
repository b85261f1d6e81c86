// Which layer commands may be drawn as a clear of the whole output.
#include "GlOpaqueCover.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace brivon {
namespace {

struct Corners {
    float x0, y0, x1, y1;
};

// A solid colour layer over (x0, y0)–(x1, y1) of a 1920 × 1080 output, its design pixels the
// whole 1280 × 720 surface, the content mapping the identity.
std::vector<float> quadVertices(Corners c) {
    // Five floats a vertex: output x and y, design x and y, then 1. The corners run top left, top
    // right, bottom right, bottom left, and the tests below index into this order.
    return {c.x0, c.y0, 0, 0, 1, c.x1, c.y0, 1280, 0, 1, c.x1, c.y1, 1280, 720, 1, c.x0, c.y1, 0, 720, 1};
}

// The baseline that counts as a cover, so a case fails only through what it changes. Image and
// clip need -1 for none, because 0 is already a valid index.
brv_draw_cmd solidLayer() {
    brv_draw_cmd cmd{};
    cmd.kind = BRV_CMD_LAYER;
    cmd.argb = 0xFF336699;
    cmd.inv_content[0] = 1;
    cmd.inv_content[4] = 1;
    cmd.opacity = 1;
    cmd.image = -1;
    cmd.clip = -1;
    cmd.vertex_count = 4;
    return cmd;
}

// NaN has its own case because it compares false with everything: a test for opacity below 1 alone
// would let it through.
TEST(GlOpaqueCover, OnlyAnOpaqueSolidRectangleOverEveryPixelCounts) {
    const GlPlacement whole{1, 0, 0, {0, 0, 1920, 1080}};
    const Corners full{0, 0, 1920, 1080};
    const struct {
        const char* name;
        void (*change)(brv_draw_cmd&);
        Corners corners;
        bool covers;
    } cases[] = {
        {"whole output", [](brv_draw_cmd&) {}, full, true},
        {"beyond the edges", [](brv_draw_cmd&) {}, {-10, -10, 1930, 1090}, true},
        {"one column short", [](brv_draw_cmd&) {}, {0, 0, 1919, 1080}, false},
        {"translucent colour", [](brv_draw_cmd& c) { c.argb = 0xFE336699; }, full, false},
        {"lower opacity", [](brv_draw_cmd& c) { c.opacity = 0.99f; }, full, false},
        {"not a number opacity", [](brv_draw_cmd& c) { c.opacity = std::nanf(""); }, full, false},
        {"a picture", [](brv_draw_cmd& c) { c.key = "library/a.png"; }, full, false},
        {"a mask", [](brv_draw_cmd& c) { c.image = 0; }, full, false},
        {"a silhouette", [](brv_draw_cmd& c) { c.clip = 0; }, full, false},
        {"an ellipse", [](brv_draw_cmd& c) { c.ellipse = 1; }, full, false},
        {"a luma key", [](brv_draw_cmd& c) { c.luma = 1; }, full, false},
        {"content moved right", [](brv_draw_cmd& c) { c.inv_content[2] = -10; }, full, false},
        {"a mesh of quads", [](brv_draw_cmd& c) { c.vertex_count = 8; }, full, false},
        {"vertices beyond the list", [](brv_draw_cmd& c) { c.first_vertex = 1; }, full, false},
        {"an effect", [](brv_draw_cmd& c) { c.kind = BRV_CMD_EFFECT; }, full, false},
    };
    for (const auto& test : cases) {
        // A fresh command for each case keeps one change from leaking into the next.
        brv_draw_cmd cmd = solidLayer();
        test.change(cmd);
        const std::vector<float> vertices = quadVertices(test.corners);
        // The list always holds 4 vertices, so a count of 8, or a start at 1 (1 + 4 = 5), runs
        // past its end and must be refused.
        EXPECT_EQ(coversOutputOpaquely(cmd, vertices.data(), 4, whole), test.covers) << test.name;
    }
}

TEST(GlOpaqueCover, TheCornersMustGoRoundARectangleWithinTheFittedOutput) {
    const brv_draw_cmd cmd = solidLayer();
    const GlPlacement whole{1, 0, 0, {0, 0, 1920, 1080}};
    // Corners crossed over: the two triangles leave part of the rectangle empty.
    std::vector<float> crossed = quadVertices({0, 0, 1920, 1080});
    // Floats 10–14 and 15–19 are the third and fourth vertices; swapping them makes the outline
    // cross itself.
    std::swap_ranges(crossed.begin() + 10, crossed.begin() + 15, crossed.begin() + 15);
    EXPECT_FALSE(coversOutputOpaquely(cmd, crossed.data(), 4, whole));
    std::vector<float> slanted = quadVertices({0, 0, 1920, 1080});
    // Float 5 is the top right x. The shape still contains the whole output but is no longer a
    // rectangle, which is enough to refuse it.
    slanted[5] = 1930;
    EXPECT_FALSE(coversOutputOpaquely(cmd, slanted.data(), 4, whole));

    // A 1920 × 1080 output fitted into a 1920 × 1200 target with bars above and below.
    const GlPlacement barred{1, 0, 60, {0, 60, 1920, 1080}};
    // Vertices stay in output coordinates; the placement moves y 0–1080 to 60–1140, exactly the
    // fitted area.
    const std::vector<float> full = quadVertices({0, 0, 1920, 1080});
    EXPECT_TRUE(coversOutputOpaquely(cmd, full.data(), 4, barred));
    // The top edge lands at 60.7, below the centre of pixel row 60 at 60.5, so that row would stay
    // uncovered.
    const GlPlacement halfPixel{1, 0, 60.7, {0, 60, 1920, 1080}};
    EXPECT_FALSE(coversOutputOpaquely(cmd, full.data(), 4, halfPixel));
    // A missing vertex list gives false even with a count of 4.
    EXPECT_FALSE(coversOutputOpaquely(cmd, nullptr, 4, whole));
}

}  // namespace
}  // namespace brivon
