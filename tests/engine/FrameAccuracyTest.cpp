// The CPU renderer blends in fixed point; these tests hold its pixels against the drawing formulas
// worked out in double precision, pixel by pixel: no channel may lie more than 1 away.
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace brv_test;

namespace {

constexpr int32_t width = 160;
constexpr int32_t height = 90;
// Packed as alpha, red, green, blue. The red, green and blue bytes 0x20, 0x30, 0x40 are written
// out again in expectWithinOne, where they tell changed pixels from untouched ones; keep the two
// in step.
constexpr uint32_t background = 0xFF203040;

// Channels run from 0 to 255, alpha included, and the colour is not multiplied by alpha.
struct Colour {
    double r, g, b, a;
};

// Sharp colour steps and texels of every alpha.
std::vector<uint8_t> busyPicture(int32_t w, int32_t h) {
    return picture(w, h, [](int x, int y) {
        // Transparent texels keep a colour of their own: (1, 4) is 81, 121, 17 with alpha 0. A
        // sampler that forgot to weight by alpha would let that colour bleed into its neighbours
        // and miss the tolerance.
        const int alpha = (x + y) % 5 == 0 ? 0 : (x * y) % 3 == 0 ? 128 : 255;
        return Rgba{(x * 37 + y * 11) & 255, (x * 5 + y * 29) & 255, (x * 13 ^ y * 7) & 255, alpha};
    });
}

// Bilinear, texel centres at half-integers, edges clamped, weighted by alpha.
Colour sample(const brv_source& s, double x, double y) {
    // Texel i has its centre at i + 0.5, so x = 0.5 reads texel 0 alone. At x = 0.25, fx is -0.25
    // and floor gives -1, where a plain cast would give 0 and a negative weight; the clamp then
    // turns texel -1 into texel 0.
    const double fx = x - 0.5;
    const double fy = y - 0.5;
    const int x0 = static_cast<int>(std::floor(fx));
    const int y0 = static_cast<int>(std::floor(fy));
    const double tx = fx - x0;
    const double ty = fy - y0;
    const auto texel = [&](int i, int j) {
        const int cx = std::clamp(i, 0, s.width - 1);
        const int cy = std::clamp(j, 0, s.height - 1);
        return s.pixels + (static_cast<std::size_t>(cy) * s.width + cx) * 4;
    };
    const uint8_t* t[4] = {texel(x0, y0), texel(x0 + 1, y0), texel(x0, y0 + 1), texel(x0 + 1, y0 + 1)};
    const double w[4] = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty};
    double alpha = 0;
    double c[3] = {0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        alpha += w[k] * t[k][3];
        for (int i = 0; i < 3; ++i) {
            // Colour is weighted by alpha here and divided by the summed alpha at the end. Halfway
            // between an opaque red texel and a transparent one the result is still full red, with
            // alpha 127.5.
            c[i] += w[k] * t[k][3] * t[k][i];
        }
    }
    // Four transparent texels would otherwise divide zero by zero.
    if (!(alpha > 0)) {
        return Colour{0, 0, 0, alpha};
    }
    return Colour{c[0] / alpha, c[1] / alpha, c[2] / alpha, alpha};
}

// Farther than this from a bound the double-precision decisions cannot differ with rounding.
bool nearStep(double value, double bound) {
    return std::fabs(value - bound) < 1e-6;
}

// What the layer gives pixel centre (px, py) inside `cell` over the opaque colour `below`; false
// where the answer hangs on the last bit of a coordinate.
bool expected(const brv_prep& p, const brv_cell& cell, double px, double py, const Colour& below, Rgba& out) {
    // The inverse takes an output pixel back to the design surface of 1280 x 720, the space in
    // which the ellipse and the mask are defined.
    const brv_point d = brv_h_apply(cell.inverse, px, py);
    const double u = d.x;
    const double v = d.y;
    // The answer starts as the colour below, so the early returns of true mean that the layer adds
    // nothing here.
    out = {static_cast<int>(below.r), static_cast<int>(below.g), static_cast<int>(below.b), 255};
    double fade = 1;
    if (p.ellipse) {
        // A ramp one design unit wide around the ellipse: the scaled distance is 360 on the
        // outline, giving 0.5, while 359.5 and less gives 1 and 360.5 and more gives 0. At u =
        // 1280, v = 360 the fade is 0.5.
        fade = std::clamp(360.5 - 720 * std::hypot(u / 1280 - 0.5, v / 720 - 0.5), 0.0, 1.0);
    }
    if (p.mask) {
        // The mask is read without interpolation at the truncated position, so beside a whole
        // number the last bit of u or v would pick another entry.
        if (nearStep(u, std::round(u)) || nearStep(v, std::round(v))) {
            return false;
        }
        const int column = std::clamp(static_cast<int>(u), 0, 1279);
        const int row = std::clamp(static_cast<int>(v), 0, 719);
        fade *= p.mask[row * 1280 + column] / 255.0;
    }
    // The first two rows of the inverse content transform, which lead from the design surface to
    // the untransformed content.
    const double* k = p.inv_content;
    const double qx = k[0] * u + k[1] * v + k[2];
    const double qy = k[3] * u + k[4] * v + k[5];
    if (nearStep(qx, 0) || nearStep(qx, 1280) || nearStep(qy, 0) || nearStep(qy, 720)) {
        return false;
    }
    // The bounds are half-open, and the negated test also sends NaN down this path. It has to
    // follow the nearStep checks, or a point on the border would get an answer that rounding could
    // flip.
    if (!(qx >= 0 && qx < 1280 && qy >= 0 && qy < 720) || fade == 0) {
        return true;
    }
    Colour c{static_cast<double>((p.argb >> 16) & 255), static_cast<double>((p.argb >> 8) & 255),
             static_cast<double>(p.argb & 255), static_cast<double>(p.argb >> 24)};
    if (p.source) {
        // Undoes the cover fit, turning content coordinates into source pixels; what lies outside
        // the source leaves the colour below as it was.
        const double sx = (qx - p.cover_x) / p.cover_scale;
        const double sy = (qy - p.cover_y) / p.cover_scale;
        if (nearStep(sx, 0) || nearStep(sx, p.source->width) || nearStep(sy, 0) || nearStep(sy, p.source->height)) {
            return false;
        }
        if (!(sx >= 0 && sx < p.source->width && sy >= 0 && sy < p.source->height)) {
            return true;
        }
        c = sample(*p.source, sx, sy);
    }
    double alpha = p.opacity * c.a * fade / 255;
    if (p.luma) {
        // The three weights add up to 2, so grey 64 gives 128 / 255 - 0.04 = 0.46, white is
        // clamped to 1 and black to 0.
        alpha *= std::clamp((0.598 * c.r + 1.174 * c.g + 0.228 * c.b) / 255 - 0.04, 0.0, 1.0);
    }
    if (alpha > 0) {
        alpha = std::min(alpha, 1.0);
        // Rounds to the nearest whole value, with halves going up.
        const auto mix = [&](double src, double dst) { return static_cast<int>(std::floor(src * alpha + dst * (1 - alpha) + 0.5)); };
        out = {mix(c.r, below.r), mix(c.g, below.g), mix(c.b, below.b), 255};
    }
    return true;
}

// At least this far inside all four edges of a cell, a pixel is drawn by that cell alone, whole.
bool deepInside(const brv_cell& cell, double px, double py) {
    const brv_point* q = cell.dst;
    // The sign of this cross product tells which way round the corners run; multiplying by s makes
    // the inside positive for both directions, mirrored cells included.
    const double cross = (q[1].x - q[0].x) * (q[2].y - q[0].y) - (q[1].y - q[0].y) * (q[2].x - q[0].x);
    const double s = cross < 0 ? -1 : 1;
    for (int k = 0; k < 4; ++k) {
        const brv_point& a = q[k];
        const brv_point& b = q[(k + 1) % 4];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        // The cross product is the distance from the edge times the edge's length, so this asks
        // for 1.5 pixels without a division. For an edge from (0,0) to (10,0), a point 2 pixels
        // inside gives 20 against 15 and passes; 1 pixel inside gives 10 and fails. NaN
        // coordinates fail as well.
        if (!(s * ((b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x)) >= 1.5 * length)) {
            return false;
        }
    }
    return true;
}

// Renders the scene with the picture as "q.png" and holds every pixel well inside a cell of its
// second layer against the formulas.
void expectWithinOne(const char* name, const std::string& json, const std::vector<uint8_t>& rgba, int32_t w,
                     int32_t h) {
    // The same pixels go into a table of the test's own and into the engine: the engine draws the
    // frame, while the table serves the prepared record from which the formulas take their cells
    // and matrices.
    brv_sources sources{};
    ASSERT_EQ(brv_sources_set(&sources, "q.png", rgba.data(), w, h, w * 4), 0);
    Engine engine = engineFor(json, nullptr, width, height);
    ASSERT_EQ(brv_engine_set_source(engine.get(), "q.png", rgba.data(), w, h, w * 4), 0);
    const Frame frame = renderScene(engine.get(), width, height);
    // The record points into the table: freed at the end.
    std::unique_ptr<brv_sources, void (*)(brv_sources*)> owner(&sources, brv_sources_free);
    // Declared after the owner and so destroyed before it, while the table still exists. The final
    // 1 picks the second layer, the first being the background.
    const Prepared prepared(json, width, height, nullptr, &sources, 1);
    ASSERT_TRUE(prepared.ok) << name;
    const Colour below{(background >> 16) & 255, (background >> 8) & 255, background & 255, 255};
    int compared = 0;
    int changed = 0;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            for (int32_t i = 0; i < prepared.prep.cell_count; ++i) {
                const brv_cell& cell = prepared.prep.cells[i];
                Rgba want;
                // Pixels are judged at their centres. Those near a cell's edge, or whose answer
                // depends on rounding, are passed over without being counted.
                if (!deepInside(cell, x + 0.5, y + 0.5) ||
                    !expected(prepared.prep, cell, x + 0.5, y + 0.5, below, want)) {
                    continue;
                }
                ASSERT_TRUE(near(frame.at(x, y), want, 1))
                    << name << " at " << x << "," << y << ": " << show(frame.at(x, y)) << " for " << show(want);
                ++compared;
                changed += want != Rgba{0x20, 0x30, 0x40, 255};
            }
        }
    }
    // Without these two floors the test could pass by skipping nearly everything: of 14400 pixels
    // more than 4800 must be compared, and for more than 1440 the formulas must give something
    // other than the background.
    EXPECT_GT(compared, width * height / 3) << name;
    EXPECT_GT(changed, width * height / 10) << name << ": the layer shows";
}

}  // namespace

TEST(FrameAccuracy, PixelsLieWithinOneOfTheFormulasInDoublePrecision) {
    const std::string tilted = "[[0.05,0.1],[0.9,0.02],[0.95,0.9],[0.1,0.97]]";
    const std::string turned = R"("content": {"rotation": 25, "scale": 1.3, "x": 0.05, "y": -0.1})";
    const std::string feathered = R"("mask": {"vertices": [[0.1,0.1],[0.9,0.2],[0.6,0.9]], "feather": 60})";
    const std::string image = R"("paint": {"type": "image", "path": "q.png"})";
    // A 2 x 2 mesh has 3 x 3 = 9 points. Entry 4 is the middle one, shared by all four cells, so
    // moving it bends each of them.
    const std::string offsets = meshOffsets(9, {{1, "[0.02, 0.03]"}, {4, "[0.06, -0.04]"}});
    struct Case {
        const char* name;
        std::string layer;
    } cases[] = {
        {"turned content on a tilted quad", layer("quad", tilted, image + ", " + turned)},
        {"luma key at 0.6 opacity", layer("quad", tilted, image + ", " + turned + R"(, "lumaKey": true, "opacity": 0.6)")},
        {"feathered mask", layer("quad", tilted, image + ", " + feathered)},
        {"mesh warp with a luma key", layer("quad", fullQuad, image + R"(, "lumaKey": true, "mesh": {"cols": 2, "rows": 2, "offsets": )" +
                                                                 offsets + "}")},
        {"translucent ellipse with a luma key",
         layer("ellipse", tilted, colour(0xC0F0A020) + R"(, "opacity": 0.7, "lumaKey": true)")},
        {"masked solid", layer("quad", tilted, colour(0xFF40C0E0) + ", " + feathered + R"(, "opacity": 0.9)")},
    };
    // The opaque background beneath gives the formulas a known colour to blend over.
    for (const Case& c : cases) {
        expectWithinOne(c.name, scene({layer("quad", fullQuad, colour(background)), c.layer}), busyPicture(41, 27), 41,
                        27);
    }
}

TEST(FrameAccuracy, SourcesOfEveryShapeStayWithinOne) {
    // One row, one column, the smallest pair, and the widest source the engine takes.
    const std::pair<int32_t, int32_t> sizes[] = {{9, 1}, {1, 9}, {2, 2}, {BRV_MAX_SIDE, 2}};
    const std::string json =
        scene({layer("quad", fullQuad, colour(background)),
               layer("quad", "[[0.05,0.1],[0.9,0.02],[0.95,0.9],[0.1,0.97]]",
                     R"("paint": {"type": "image", "path": "q.png"}, "content": {"rotation": 25, "scale": 0.8}, "lumaKey": true)")});
    for (const auto& [w, h] : sizes) {
        // The temporary string lives until the call has returned, so its c_str() stays valid
        // throughout.
        expectWithinOne((std::to_string(w) + " x " + std::to_string(h)).c_str(), json, busyPicture(w, h), w, h);
    }
}
