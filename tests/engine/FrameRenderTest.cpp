/*
 * Renders small scenes on the CPU and compares chosen pixels with colours that can be worked out
 * by hand. The helpers put the scene JSON together, hand the engine a picture of four flat
 * quadrants and return the finished frame; a busy scene drawn on one thread is the reference for
 * other thread counts. Two helpers cut down the address space of their own process, so they run as
 * death tests in a child process and report through its exit code. The last tests cover size
 * limits, lack of memory and absurd numbers.
 */
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

using namespace brv_test;

namespace {

constexpr Rgba black{0, 0, 0, 255};
constexpr Rgba white{255, 255, 255, 255};
constexpr Rgba red{255, 0, 0, 255};
constexpr Rgba green{0, 255, 0, 255};
constexpr Rgba blue{0, 0, 255, 255};

// On a 128 x 72 output these corners fall on whole pixels (0.375 x 128 = 48, 0.375 x 72 = 27), so
// the edges have no partly covered pixels to allow for.
const std::string centreQuad = "[[0.375,0.375],[0.625,0.375],[0.625,0.625],[0.375,0.625]]";

// Four flat quadrants: red top left, green top right, blue bottom right, white bottom left.
std::vector<uint8_t> quadrants(int32_t w, int32_t h) {
    return picture(w, h, [w, h](int x, int y) {
        // Doubling the coordinate avoids halving an odd size: with a width of 8, column 4 is the
        // first on the right; with a width of 5, column 3 is.
        const bool right = 2 * x >= w, bottom = 2 * y >= h;
        return bottom ? (right ? blue : white) : (right ? green : red);
    });
}

Frame renderWith(const std::string& json, int32_t w, int32_t h, const std::string& key,
                 const std::vector<uint8_t>& rgba, int32_t sw, int32_t sh, int32_t threads = 1) {
    Engine engine = engineFor(json, nullptr, w, h);
    // An EXPECT, since the ASSERT macros work only in functions that return void. If the source is
    // refused the test is marked as failed, yet a frame still comes back.
    EXPECT_EQ(brv_engine_set_source(engine.get(), key.c_str(), rgba.data(), sw, sh, sw * 4), 0);
    return renderScene(engine.get(), w, h, threads);
}

// The comma is added only when something follows, as JSON allows none at the end of an object.
std::string imageLayer(const std::string& vertices, const std::string& rest = "") {
    return layer("quad", vertices, R"("paint": {"type": "image", "path": "q.png"})" + (rest.empty() ? "" : ", " + rest));
}

// A scene that uses every kind of drawing work, small enough for many renders.
std::string busyScene() {
    // Of the nine points of the 2 x 2 mesh just the middle one moves, so the mesh layer still
    // reaches the output's borders.
    const std::string offsets = meshOffsets(9, {{4, "[0.03, -0.02]"}});
    return scene({
        layer("quad", fullQuad, colour(0xFF203040)),
        imageLayer("[[0.05,0.1],[0.5,0.05],[0.45,0.6],[0.1,0.55]]",
                   R"("content": {"x": 0.1, "scale": 1.3, "rotation": 20},
                      "mask": {"vertices": [[0.1,0.1],[0.9,0.1],{"x": 0.5, "y": 0.9, "in": [0.2, 0]}], "feather": 30})"),
        layer("ellipse", "[[0.55,0.1],[0.95,0.1],[0.95,0.6],[0.55,0.6]]",
              R"("effects": {"glow": {"radius": 60}, "shadow": {"dx": 20, "dy": 20, "blur": 10}}, )" + colour(0xFF42F5C8)),
        layer("triangle", "[[0.1,0.95],[0.3,0.6],[0.5,0.95]]",
              R"("opacity": 0.7, "effects": {"stroke": {"width": 40}, "bevel": {"depth": 30}}, )" + colour(0xFFFF8800)),
        imageLayer(fullQuad, R"("opacity": 0.6, "lumaKey": true, "mesh": {"cols": 2, "rows": 2, "offsets": )" + offsets + "}"),
        // The mask of the second layer again: threads preparing both at once share one cache entry.
        layer("quad", "[[0.6,0.6],[0.9,0.6],[0.9,0.9],[0.6,0.9]]",
              R"("mask": {"vertices": [[0.1,0.1],[0.9,0.1],{"x": 0.5, "y": 0.9, "in": [0.2, 0]}], "feather": 30}, )" +
                  colour(0xFFFFFFFF)),
    });
}

// The source stays at 40 x 30 whatever the output size, so two calls with equal sizes differ in
// nothing but the thread count.
Frame renderBusy(int32_t w, int32_t h, int32_t threads) {
    return renderWith(busyScene(), w, h, "q.png", quadrants(40, 30), 40, 30, threads);
}

// Leaves this process `spare` bytes of address space beyond what it has mapped.
bool limitAddressSpace(rlim_t spare) {
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    // The first field of statm is the total mapped size in pages, counted here at 4096 bytes each;
    // it is the same measure that RLIMIT_AS caps.
    statm >> pages;
    const rlim_t limit = static_cast<rlim_t>(pages) * 4096 + spare;
    // Lowers the hard limit along with the soft one, and an unprivileged process cannot raise a
    // hard limit again. Call this only in a process that is about to exit.
    const rlimit cap{limit, limit};
    return setrlimit(RLIMIT_AS, &cap) == 0;
}

// Renders the busy scene on 8 threads with so little address space left that no thread stack
// can be mapped: 0 when the picture equals that of one thread.
[[maybe_unused]] int renderWithoutThreads() {
    // The reference picture, the engine, its source and the target frame are all set up before the
    // limit, so that the render under test is what has to cope with it.
    const Frame expected = renderBusy(96, 54, 1);
    Engine engine = engineFor(busyScene(), nullptr, 96, 54);
    const std::vector<uint8_t> source = quadrants(40, 30);
    brv_engine_set_source(engine.get(), "q.png", source.data(), 40, 30, 160);
    Frame frame(96, 54);
    brv_engine_set_threads(engine.get(), 8);
    // 4 MiB is less than the 8 MiB that a thread's stack usually takes on Linux.
    if (!limitAddressSpace(4u << 20)) {
        return 2;
    }
    try {
        // Proves that the limit works: if this thread starts, the render below would show nothing
        // about failed starts, and the exit code 3 says so. The expected outcome is the
        // system_error, after which the function carries on.
        std::thread probe([] {});
        probe.join();
        return 3;  // threads still start: the limit does not bite here
    } catch (const std::system_error&) {
    }
    // The engine was asked for 8 threads and must still report success, with the same bytes as the
    // reference.
    const int32_t result = brv_engine_render(engine.get(), 0, frame.data(), frame.stride());
    return result == 0 && frame.bytes() == expected.bytes() ? 0 : 1;
}

// Renders a 4096 x 4096 frame with 2 MiB of address space to spare: the small quad fits, the
// triangle's silhouette and the glow around the large quad do not. 0 when the render says so
// and draws what it could; else a bit for each thing that went wrong.
[[maybe_unused]] int renderShortOfMemory() {
    // At this size the bounding box of the triangle is about 1638 x 2048, some 3.4 million pixels,
    // which exceeds 2 MiB even at one byte a pixel. The colours in the scene are decimal ARGB:
    // 4294901760 is red, 4278255360 green, 4278190335 blue and 4294967295 white.
    const int32_t side = 4096;
    Engine engine = engineFor(R"({"mappings": [
        {"id": "small", "shape": {"kind": "quad", "vertices": [[0,0],[0.25,0],[0.25,0.25],[0,0.25]]},
         "paint": {"type": "color", "argb": 4294901760}},
        {"id": "big", "shape": {"kind": "triangle", "vertices": [[0.3,0],[0.7,0],[0.5,0.5]]},
         "paint": {"type": "color", "argb": 4278255360}},
        {"id": "glowing", "shape": {"kind": "quad", "vertices": [[0.5,0.5],[1,0.5],[1,1],[0.5,1]]},
         "paint": {"type": "color", "argb": 4278190335}, "effects": {"glow": {"argb": 4294967295}}}]})",
                              nullptr, side, side);
    // The frame's 64 MiB must be allocated before the limit is set, or the test itself would run
    // out of memory.
    Frame frame(side, side);
    brv_engine_set_threads(engine.get(), 4);
    if (!limitAddressSpace(2u << 20)) {
        return 64;
    }
    const int32_t result = brv_engine_render(engine.get(), 0, frame.data(), frame.stride());
    // Each check owns one bit, so an exit code of 5 means a wrong result code (1) and a wrong
    // small quad (4). The highest sum is 63, which leaves 64 free for a limit that could not be
    // set and still fits into an exit code.
    int wrong = result == -3 ? 0 : 1;
    // The message names the layers by their ids in scene order. The glowing quad is listed even
    // though its body is drawn, because its glow is missing.
    wrong |= std::string(brv_last_error()) == R"(camadas não desenhadas por falta de memória: "big", "glowing")" ? 0 : 2;
    wrong |= frame.at(100, 100) == red ? 0 : 4;
    wrong |= frame.at(2048, 400) == black ? 0 : 8;   // inside the triangle
    wrong |= frame.at(3072, 3072) == blue ? 0 : 16;  // the large quad, without its glow
    // The large quad starts at x = 2048, so this pixel lies 8 to its left, where the glow would
    // show.
    wrong |= frame.at(2040, 3072) == black ? 0 : 32;
    return wrong;
}

}  // namespace

TEST(FrameRender, AnEmptySceneIsOpaqueBlackAndLeavesTheRowPaddingAlone) {
    Engine engine = engineFor("{}", nullptr, 8, 3);
    // Zero and 100 lie outside what three rows can use; they must give the same picture as one
    // thread.
    for (int32_t threads : {0, 1, 4, 100}) {
        Frame frame(8, 3, 8 * 4 + 6);
        brv_engine_set_threads(engine.get(), threads);
        ASSERT_EQ(brv_engine_render(engine.get(), 0, frame.data(), frame.stride()), 0);
        for (int32_t y = 0; y < 3; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                ASSERT_EQ(frame.at(x, y), black) << threads << " threads, " << x << "," << y;
            }
            // A row holds 32 bytes of pixels in a stride of 38. The last six must still have the
            // fill value 0xAB, so a renderer that clears whole strides fails here.
            for (int32_t b = 32; b < 38; ++b) {
                ASSERT_EQ(frame.bytes()[static_cast<std::size_t>(y) * 38 + b], 0xAB);
            }
        }
    }
}

// The output is 16 x 4, so the right edge at 0.53125 falls on x = 8.5: pixel 7 is covered whole,
// pixel 8 by half, which gives 127.5 rounded to 128, and pixel 9 not at all.
TEST(FrameRender, SolidLayersCoverByOutlineOpacityAndLumaKey) {
    // How the less obvious values come about: luma-keyed grey 64 gets an alpha of 128 / 255 - 0.04
    // = 0.46 and lands at 30 over black. Content at half scale keeps its centre and fills columns
    // 4 to 11 of rows 1 and 2. Turned by 90 degrees and moved right by half, it is 720 design
    // units wide around x = 1280, so it starts at 920, or column 11.5: column 7 is black, column
    // 15 white.
    struct Case {
        const char* name;
        std::string json;
        int32_t x, y;
        Rgba expected;
    } cases[] = {
        {"inside", scene({layer("quad", "[[0,0],[0.53125,0],[0.53125,1],[0,1]]", colour(0xFFFF0000))}), 7, 1, red},
        {"cut in half by the outline", scene({layer("quad", "[[0,0],[0.53125,0],[0.53125,1],[0,1]]", colour(0xFFFF0000))}),
         8, 1, {128, 0, 0, 255}},
        {"beyond the outline", scene({layer("quad", "[[0,0],[0.53125,0],[0.53125,1],[0,1]]", colour(0xFFFF0000))}), 9,
         1, black},
        {"along the output's border", scene({layer("quad", fullQuad, colour(0xFFFF0000))}), 0, 0, red},
        {"half opaque white", scene({layer("quad", fullQuad, R"("opacity": 0.5, )" + colour(0xFFFFFFFF))}), 3, 2,
         {128, 128, 128, 255}},
        {"luma-keyed white passes whole", scene({layer("quad", fullQuad, R"("lumaKey": true, )" + colour(0xFFFFFFFF))}),
         3, 2, white},
        {"luma-keyed grey passes in part", scene({layer("quad", fullQuad, R"("lumaKey": true, )" + colour(0xFF404040))}),
         3, 2, {30, 30, 30, 255}},
        {"luma-keyed black passes nothing",
         scene({layer("quad", fullQuad, colour(0xFFFF0000)), layer("quad", fullQuad, R"("lumaKey": true, )" + colour(0xFF000000))}),
         3, 2, red},
        {"content shrunk to half, inside", scene({layer("quad", fullQuad, R"("content": {"scale": 0.5}, )" + colour(0xFFFFFFFF))}),
         5, 1, white},
        {"content shrunk to half, beside", scene({layer("quad", fullQuad, R"("content": {"scale": 0.5}, )" + colour(0xFFFFFFFF))}),
         2, 1, black},
        {"content shrunk to half, above", scene({layer("quad", fullQuad, R"("content": {"scale": 0.5}, )" + colour(0xFFFFFFFF))}),
         5, 0, black},
        {"content moved right, turned", scene({layer("quad", fullQuad, R"("content": {"x": 0.5, "rotation": 90}, )" + colour(0xFFFFFFFF))}),
         7, 1, black},
        {"content moved right, turned, inside", scene({layer("quad", fullQuad, R"("content": {"x": 0.5, "rotation": 90}, )" + colour(0xFFFFFFFF))}),
         15, 1, white},
        {"a declared source without pixels", scene({layer("quad", fullQuad, R"("paint": {"type": "video", "path": "v"})")}),
         3, 2, {51, 51, 51, 255}},
        {"a source nobody named", scene({layer("quad", fullQuad, R"("paint": {"type": "video", "path": "w"})")}), 3, 2,
         {51, 51, 51, 255}},
    };
    for (const Case& c : cases) {
        Engine engine = engineFor(c.json, nullptr, 16, 4);
        // Gives "v" a size but no pixels, while "w" stays unknown to the engine. Both must show
        // the same grey of 51 instead of failing the render.
        brv_engine_declare_source(engine.get(), "v", 32, 32);
        const Frame frame = renderScene(engine.get(), 16, 4);
        EXPECT_EQ(frame.at(c.x, c.y), c.expected) << c.name << ": " << show(frame.at(c.x, c.y));
    }
}

TEST(FrameRender, AWarpedQuadShowsItsSourceWhereItsHomographyPutsIt) {
    // These corners must match the vertices in the JSON below, since the expected positions are
    // worked out from them.
    const brv_quad corners{{{0.1, 0.1}, {0.9, 0.2}, {0.8, 0.8}, {0.2, 0.9}}};
    const std::string json = scene({imageLayer("[[0.1,0.1],[0.9,0.2],[0.8,0.8],[0.2,0.9]]")});
    // A 16 x 9 source covers the design surface exactly.
    const Frame frame = renderWith(json, 160, 90, "q.png", quadrants(16, 9), 16, 9);
    // Maps the unit square onto the quad. As the source fills the surface without cropping, a
    // point of the unit square is also a point of the picture, and the four probes are the centres
    // of its quadrants, far from any colour border.
    const brv_homography h = brv_h_unit_to_quad(corners);
    struct Probe {
        double u, v;
        Rgba expected;
    } probes[] = {{0.25, 0.25, red}, {0.75, 0.25, green}, {0.75, 0.75, blue}, {0.25, 0.75, white}};
    for (const Probe& p : probes) {
        const brv_point at = brv_h_apply(h, p.u, p.v);
        const int32_t x = static_cast<int32_t>(at.x * 160), y = static_cast<int32_t>(at.y * 90);
        EXPECT_EQ(frame.at(x, y), p.expected) << p.u << "," << p.v << " at " << x << "," << y;
    }
    // Points just outside the slanted edges. At (80, 3) the top edge runs at 0.15 of the height,
    // about row 13, so a layer drawn over its bounding box or the whole output would be caught.
    for (const auto& [x, y] : {std::pair{2, 2}, std::pair{157, 2}, std::pair{157, 87}, std::pair{2, 87}, std::pair{80, 3}}) {
        EXPECT_EQ(frame.at(x, y), black) << x << "," << y;
    }
}

TEST(FrameRender, TheSourceCoversTheSurfaceAndTheContentTransformMovesIt) {
    // A square source on a 64 x 36 output: the cover fit crops its top and bottom.
    struct Case {
        const char* content;
        int32_t x, y;
        Rgba expected;
    } cases[] = {
        {R"({})", 4, 1, red},
        {R"({})", 60, 34, blue},
        {R"({"rotation": 180})", 4, 1, blue},
        {R"({"rotation": 180})", 60, 1, white},
        {R"({"x": 0.25})", 4, 18, black},  // moved right by a quarter: the left quarter is empty
        {R"({"x": 0.25})", 20, 4, red},
        {R"({"scale": 0.5})", 4, 4, black},
        {R"({"scale": 0.5})", 20, 12, red},
        {R"({"scale": 0.5})", 44, 24, blue},
    };
    // The 8 x 8 source is scaled by 160 to cover 1280 design units and becomes 1280 high, of which
    // 280 are lost at the top and at the bottom. The crop is even, so the quadrants still meet in
    // the middle of the output. At half scale the content fills columns 16 to 47 and rows 9 to 26,
    // which is why (4, 4) is black and (20, 12) red.
    for (const Case& c : cases) {
        const Frame frame =
            renderWith(scene({imageLayer(fullQuad, std::string(R"("content": )") + c.content)}), 64, 36, "q.png",
                       quadrants(8, 8), 8, 8);
        EXPECT_EQ(frame.at(c.x, c.y), c.expected) << c.content << " at " << c.x << "," << c.y << ": " << show(frame.at(c.x, c.y));
    }
}

TEST(FrameRender, MasksFeatherIntoARampAndInvertToItsComplement) {
    // Returns the red channel along the middle row, far from the mask's top and bottom edges, so
    // the values change with the left and right position alone.
    const auto rowOf = [](bool inverted) {
        const std::string mask = R"("mask": {"vertices": [[0,0],[0.5,0],[0.5,1],[0,1]], "feather": 80, "inverted": )" +
                                 std::string(inverted ? "true" : "false") + "}";
        const Frame frame = renderScene(scene({layer("quad", fullQuad, mask + ", " + colour(0xFFFFFFFF))}), 128, 72);
        std::vector<int> row;
        for (int32_t x = 0; x < 128; ++x) {
            row.push_back(frame.at(x, 36)[0]);
        }
        return row;
    };
    // The mask ends at x = 64, and its feather of 80 design units is 8 pixels here. Columns 5 and
    // 122 lie far outside the ramp and must be exactly full and empty; column 64 gets a wide
    // range, as the exact shape of the ramp is not laid down.
    const std::vector<int> ramp = rowOf(false);
    const std::vector<int> inverse = rowOf(true);
    EXPECT_EQ(ramp[5], 255);
    EXPECT_EQ(ramp[122], 0);
    EXPECT_GT(ramp[64], 40);
    EXPECT_LT(ramp[64], 215);
    int greys = 0;
    for (int32_t x = 1; x < 128; ++x) {
        EXPECT_LE(ramp[x], ramp[x - 1]) << "the ramp only falls, at " << x;
        greys += ramp[x] > 0 && ramp[x] < 255;
        // The two renders are rounded separately, so their sum may miss 255 by a few steps.
        EXPECT_NEAR(ramp[x] + inverse[x], 255, 4) << "at " << x;
    }
    EXPECT_GT(greys, 8) << "a feather of 80 design pixels spans several output pixels";
}

TEST(FrameRender, AnEllipseCutsTheCornersOfItsQuad) {
    // Pixels can be checked by their distance from the centre in units of the quad, where the
    // outline lies at 0.5: (5, 3) comes to about 0.58 and is black, (12, 8) to about 0.40 and is
    // white.
    const Frame frame = renderScene(scene({layer("ellipse", fullQuad, colour(0xFFFFFFFF))}), 64, 36);
    EXPECT_EQ(frame.at(32, 18), white);
    EXPECT_EQ(frame.at(1, 1), black);
    EXPECT_EQ(frame.at(62, 34), black);
    EXPECT_EQ(frame.at(1, 18), white) << "the ellipse touches the middle of each side";
    EXPECT_EQ(frame.at(5, 3), black);
    EXPECT_EQ(frame.at(12, 8), white);
}

TEST(FrameRender, EffectsDrawOutsideTheOutlineAndBevelsInside) {
    // A 32 x 18 body in the middle of 128 x 72 (pixels 48..79 by 27..44); effect sizes are for a
    // 1080-pixel output, so 15 of them make one pixel here.
    struct Probe {
        int32_t x, y;
        Rgba expected;
    };
    // The probes sit on both sides of each effect's edge. A shadow moved by 60 / 15 = 4 pixels
    // covers columns 52 to 83, so 83 is red and 84 black. A stroke of 90 is 6 pixels wide and
    // centred on the outline at 48, so it takes columns 45 to 50, over the body as well as outside
    // it.
    struct Case {
        const char* name;
        const char* effects;
        std::vector<Probe> probes;
    } cases[] = {
        {"shadow moved 4 px right",
         R"({"shadow": {"dx": 60, "argb": 4294901760}})",
         {{81, 36, red}, {83, 36, red}, {84, 36, black}, {46, 36, black}, {60, 36, white}}},
        {"stroke along the outline", R"({"stroke": {"width": 90, "argb": 4278190335}})",
         {{48, 36, blue}, {45, 36, blue}, {50, 36, blue}, {51, 36, white}, {44, 36, black}, {64, 36, white}}},
    };
    for (const Case& c : cases) {
        const Frame frame = renderScene(scene({layer("quad", centreQuad, std::string(R"("effects": )") + c.effects +
                                                                               ", " + colour(0xFFFFFFFF))}),
                                        128, 72);
        for (const Probe& p : c.probes) {
            EXPECT_EQ(frame.at(p.x, p.y), p.expected) << c.name << " at " << p.x << "," << p.y << ": " << show(frame.at(p.x, p.y));
        }
    }

    // A glow fades with distance, so beside the body the test sets a lower bound for green instead
    // of an exact value. Red must stay at 0 there, which rules out any spill from the white body.
    // The radius of 120 is 8 pixels here, far short of column 10.
    const Frame glow = renderScene(scene({layer("quad", centreQuad, R"("effects": {"glow": {"radius": 120, "argb": 4278255360}}, )" +
                                                                       colour(0xFFFFFFFF))}),
                                   128, 72);
    for (const auto& [x, y] : {std::pair{46, 36}, std::pair{82, 36}, std::pair{60, 25}, std::pair{60, 46}}) {
        const Rgba got = glow.at(x, y);
        EXPECT_GT(got[1], 60) << "glow at " << x << "," << y << ": " << show(got);
        EXPECT_EQ(got[0], 0);
    }
    EXPECT_EQ(glow.at(60, 36), white);
    EXPECT_EQ(glow.at(10, 36), black);

    // A grey body (pixels 32..95 by 18..53) with a bevel: the highlight band, moved up and
    // left, lies along the inside of its bottom right edges, the shadow band along its top
    // left; the middle and the outside do not change.
    const Frame bevel = renderScene(scene({layer("quad", "[[0.25,0.25],[0.75,0.25],[0.75,0.75],[0.25,0.75]]",
                                                 R"("effects": {"bevel": {"depth": 45}}, )" + colour(0xFF808080))}),
                                    128, 72);
    // The depth of 45 gives bands about 3 pixels wide, and columns 33 and 94 are each the second
    // pixel inside the body. The margin of 20 asks for a clear change without fixing the bevel's
    // exact strength.
    EXPECT_LT(bevel.at(33, 36)[0], 128 - 20);
    EXPECT_GT(bevel.at(94, 36)[0], 128 + 20);
    EXPECT_EQ(bevel.at(64, 36), (Rgba{128, 128, 128, 255}));
    EXPECT_EQ(bevel.at(30, 36), black);
}

TEST(FrameRender, ATranslucentLayerWithEffectsIsCompositedWhole) {
    // The stroke covers the body inside the group, so at half opacity the stroke shows over
    // the background alone, not over a half-drawn body.
    const Frame frame = renderScene(scene({layer("quad", centreQuad, R"("opacity": 0.5, "effects": {"stroke": {"width": 90, "argb": 4278190335}}, )" +
                                                                         colour(0xFFFF0000))}),
                                    128, 72);
    // This pixel tells the two ways of blending apart. Body and stroke blended one after the other
    // at half opacity would leave red at 64 beneath the blue; blended as a group, no red is left.
    EXPECT_EQ(frame.at(50, 36), (Rgba{0, 0, 128, 255}));
    EXPECT_EQ(frame.at(64, 36), (Rgba{128, 0, 0, 255}));
    // Outside the body but still under the stroke, and the same colour as at column 50: the body
    // makes no difference to the stroke.
    EXPECT_EQ(frame.at(46, 36), (Rgba{0, 0, 128, 255}));
    EXPECT_EQ(frame.at(20, 36), black);
}

TEST(FrameRender, MeshCellsMeetWithoutSeams) {
    std::string offsets = "[";
    for (int j = 0; j <= 4; ++j) {
        for (int i = 0; i <= 4; ++i) {
            // Points on the border keep a zero offset, so the mesh still fills the output exactly
            // and any pixel that is not white must come from a join between cells. The nine inner
            // points move by different amounts: i = 3, j = 3 gives [0.01, 0.03].
            const bool inner = i > 0 && i < 4 && j > 0 && j < 4;
            offsets += std::string(i + j ? "," : "") + (inner ? "[" + std::to_string(0.01 * (i - 2)) + "," +
                                                                    std::to_string(0.015 * (j - 2) * (i - 1)) + "]"
                                                              : "[0,0]");
        }
    }
    offsets += "]";
    const Frame frame = renderScene(
        scene({layer("quad", fullQuad, R"("mesh": {"cols": 4, "rows": 4, "offsets": )" + offsets + "}, " + colour(0xFFFFFFFF))}),
        96, 54);
    for (int32_t y = 0; y < 54; ++y) {
        for (int32_t x = 0; x < 96; ++x) {
            // If two neighbouring cells each smoothed their shared edge on their own, a pixel cut
            // in half would get 0.5 and then half of the rest, 0.75 in all, and show as a grey
            // line of about 191.
            ASSERT_EQ(frame.at(x, y), white) << x << "," << y;
        }
    }
}

TEST(FrameRender, EveryBandingGivesThePictureOfOneThread) {
    const Frame one = renderBusy(96, 54, 1);
    // Covers counts that do not divide the 54 rows evenly, such as 7, and one above the number of
    // rows. The bytes must be equal, with no tolerance, so no pixel may depend on where a band
    // begins.
    for (int32_t threads : {2, 3, 7, 32, 100}) {
        EXPECT_EQ(renderBusy(96, 54, threads).bytes(), one.bytes()) << threads << " threads";
    }
    // Four threads for three rows: more bands asked for than there are rows to hand out.
    EXPECT_EQ(renderBusy(20, 3, 4).bytes(), renderBusy(20, 3, 1).bytes());
}

#if defined(__SANITIZE_ADDRESS__)
// GCC sets the macro tested above, and Clang answers through __has_feature. That call stands in an
// #if of its own because a preprocessor that lacks it could not parse the line, even behind a
// defined() test.
#define BRV_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRV_UNDER_ASAN 1
#endif
#endif

TEST(FrameRender, ABandWhoseThreadCannotStartIsDrawnByTheCaller) {
#ifdef BRV_UNDER_ASAN
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
    // The threadsafe style runs the test binary anew for the child instead of only forking it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a fresh process: no thread stacks kept from earlier tests to start threads on.
    EXPECT_EXIT(std::_Exit(renderWithoutThreads()), ::testing::ExitedWithCode(0), "");
#endif
}

TEST(FrameRender, OutputsAboveTheSizeLimitsAreRefused) {
    const Resolved layers(scene({layer("quad", fullQuad, colour(0xFFFF0000))}));
    const char* refused = "tamanho 16385x1 px acima do limite (16384 px por lado, 268435456 px no total): saída";
    // The buffer really has room for the refused size, so the copy taken below can show that not a
    // single byte was written, not even the black background.
    Frame frame(BRV_MAX_SIDE + 1, 1);
    const std::vector<uint8_t> before = frame.bytes();
    brv_render_frame(layers.data(), layers.count(), nullptr, frame.data(), BRV_MAX_SIDE + 1, 1, frame.stride(), 1,
                     nullptr);
    EXPECT_EQ(frame.bytes(), before);
    EXPECT_STREQ(brv_last_error(), refused);

    // The same builder is used twice: the first build, at exactly the largest side, leaves one
    // command in it, so the zero counts after the second show that a refusal does not hand back
    // the earlier list.
    brv_draw_builder builder{};
    const brv_draw_list* list = brv_draw_build(&builder, layers.data(), layers.count(), nullptr, BRV_MAX_SIDE, 1, nullptr);
    ASSERT_EQ(list->cmd_count, 1);
    list = brv_draw_build(&builder, layers.data(), layers.count(), nullptr, BRV_MAX_SIDE + 1, 1, nullptr);
    EXPECT_EQ(list->cmd_count + list->vertex_count + list->image_count, 0);
    EXPECT_STREQ(brv_last_error(), refused);
    brv_draw_builder_free(&builder);

    // brv_prepare is held to the limit on its own, since it can be called without a renderer
    // around it. The record is released after the refusal as well.
    brv_prep prep{};
    EXPECT_FALSE(brv_prepare(&prep, &layers[0], nullptr, BRV_MAX_SIDE + 1, 1, nullptr));
    EXPECT_STREQ(brv_last_error(), refused);
    brv_prep_free(&prep);
}

TEST(FrameRender, ALayerThatCannotBePreparedIsLeftOutAndNamed) {
#ifdef BRV_UNDER_ASAN
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code adds up the bits from renderShortOfMemory, so a failure shows which of its
    // checks went wrong.
    EXPECT_EXIT(std::_Exit(renderShortOfMemory()), ::testing::ExitedWithCode(0), "");
#endif
}

TEST(FrameRender, DegenerateAndAbsurdInputNeitherCrashesNorHangs) {
    // Hides the colour constant of the same name: in this test white is the paint's JSON text.
    const std::string white = colour(0xFFFFFFFF);
    // 4000 points that jump between 0.1 and 0.9 of the height. On an output 64 pixels wide about
    // 62 of its segments fall into each column, which puts load on the outline, the stroke and the
    // handling of self-crossing.
    std::string zigzag = "[";
    for (int i = 0; i < 4000; ++i) {
        zigzag += std::string(i ? "," : "") + "[" + std::to_string(i / 4000.0) + "," + (i % 2 ? "0.9" : "0.1") + "]";
    }
    zigzag += "]";
    const std::string huge = "1e300";
    // Two sizes of number do different harm: 1e300 fits into a double but overflows as soon as it
    // is squared, while 1e999 is already out of range when it is read. Collapsed quads, negative
    // widths and an offset list too short for its mesh are mixed in.
    const std::string cases[] = {
        scene({layer("quad", "[[0,0],[0.5,0.5],[1,1],[0.2,0.2]]", white)}),
        scene({layer("quad", "[[0.5,0.5],[0.5,0.5],[0.5,0.5],[0.5,0.5]]", R"("effects": {"stroke": {}, "glow": {}}, )" + white)}),
        scene({layer("quad", "[[-1e300,-1e300],[1e300,-1e300],[1e300,1e300],[-1e300,1e300]]", white)}),
        scene({layer("quad", "[[0,0],[1e999,0],[1,1],[0,1]]", white)}),
        scene({layer("triangle", "[[-1e300,0],[1e300,0.5],[0.5,1e300]]", R"("effects": {"stroke": {}, "shadow": {}}, )" + white)}),
        scene({layer("ellipse", "[[0,0],[1,0],[1,1],[0,1]]", R"("effects": {"stroke": {"width": 1e300}, "glow": {"radius": 1e300},
              "bevel": {"depth": 1e300}, "shadow": {"dx": -1e300, "dy": 1e999, "blur": 1e300}}, )" + white)}),
        scene({layer("quad", "[[0.1,0.1],[0.9,0.1],[0.9,0.9],[0.1,0.9]]", R"("effects": {"stroke": {"width": -1e300},
              "glow": {"radius": 1e999}, "bevel": {"depth": 1e999}, "shadow": {"blur": -5}}, "opacity": 0.5, )" + white)}),
        scene({layer("quad", fullQuad, R"("mask": {"vertices": [[0,0],[1e300,0],[0,1e300]], "feather": 1e300}, )" + white)}),
        scene({layer("quad", fullQuad, R"("content": {"scale": 1e-300, "rotation": 1e300, "x": 1e300}, "paint": {"type": "image", "path": "q.png"})")}),
        scene({layer("quad", fullQuad, R"("mesh": {"cols": 12, "rows": 12, "offsets": [[1e300, -1e300]]}, )" + white)}),
        scene({layer("quad", fullQuad, R"("mesh": {"cols": 1, "rows": 1, "offsets": [[0,0],[1e300,0],[0,-1e300],[0,0]]}, )" + white)}),
        scene({layer("polygon", zigzag, R"("effects": {"stroke": {}}, )" + white)}),
        scene({layer("quad", fullQuad, R"("keyframes": [{"prop": "c0x", "timeMs": 0, "value": 1e999}, {"prop": "c0x", "timeMs": 2000, "value": -1e999},
              {"prop": "strokeWidth", "timeMs": 0, "value": 1e999}, {"prop": "strokeWidth", "timeMs": 2000, "value": -1e999}],
              "effects": {"stroke": {}}, )" + white)}),
    };
    const std::vector<uint8_t> tiny = picture(1, 1, [](int, int) { return Rgba{9, 9, 9, 255}; });
    for (const std::string& json : cases) {
        // On the 1 x 1 output the three threads set below share a single row.
        for (const auto& [w, h] : {std::pair{64, 36}, std::pair{1, 1}}) {
            Engine engine = engineFor(json, nullptr, w, h);
            ASSERT_TRUE(engine);
            brv_engine_set_source(engine.get(), "q.png", tiny.data(), 1, 1, 4);
            // Each scene goes through the draw list as well as the CPU renderer, at the same time
            // value.
            ASSERT_NE(brv_engine_draw_list(engine.get(), 1'000'000), nullptr);
            Frame frame(w, h);
            brv_engine_set_threads(engine.get(), 3);
            // What the picture looks like is left open; the render must return and report success.
            // The message shows the first 120 characters of the scene, as the zigzag would fill
            // pages.
            EXPECT_EQ(brv_engine_render(engine.get(), 1'000'000, frame.data(), frame.stride()), 0) << json.substr(0, 120);
        }
    }
}
