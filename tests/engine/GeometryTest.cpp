/*
 * Checks the engine's plane geometry and its 8-bit mask filters: homographies, mesh warps, curve
 * flattening, polygon filling, blur, and dilate and erode. Some tests compare against values
 * worked out by hand. Others give seeded random input both to the engine and to a slow, direct
 * reference written here, and ask for byte-for-byte equal images. The references must therefore
 * round exactly as the engine does: a changed truncation or sampling position on one side has to
 * be matched on the other. Images are row-major with one byte per pixel, at y * w + x.
 */
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

using namespace brv_test;

namespace {

using Image = std::vector<uint8_t>;

// A short list leaves the remaining corners at zero. The copy has no bound of its own, so the list
// must not hold more points than q.p.
brv_quad quadOf(std::initializer_list<brv_point> points) {
    brv_quad q{};
    std::copy(points.begin(), points.end(), q.p);
    return q;
}

// The 77 is a marker: a pixel the engine leaves unwritten keeps it and breaks the comparison. No
// coverage level produces it, since 4 sixteenths give 63 and 5 give 79.
Image raster(const std::vector<brv_point>& points, int32_t w, int32_t h, bool invert = false) {
    Image image(static_cast<std::size_t>(w) * h, 77);
    brv_raster_polygon(points.data(), static_cast<int32_t>(points.size()), image.data(), w, h, invert);
    return image;
}

// The raster as the rule reads, edge by edge on every sub-scanline: the reference for the
// engine's faster walk.
Image directRaster(const std::vector<brv_point>& pts, int32_t w, int32_t h) {
    Image image(static_cast<std::size_t>(w) * h, 0);
    const int n = static_cast<int>(pts.size());
    // Needs at least one point, and coordinates that fit an int once rounded. The engine's own
    // call is also tested with empty lists and with 1e300.
    double minY = pts[0].y, maxY = pts[0].y;
    for (const brv_point& p : pts) {
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const int from = std::clamp(static_cast<int>(std::floor(minY)), 0, h);
    const int to = std::clamp(static_cast<int>(std::ceil(maxY)), 0, h);
    for (int y = from; y < to; ++y) {
        std::vector<int> counters(static_cast<std::size_t>(w), 0);
        for (int s = 0; s < 4; ++s) {
            // Four sampling lines per pixel row, at y + 0.125, 0.375, 0.625 and 0.875, each worth
            // a quarter of the row.
            const double sy = y + 0.125 + 0.25 * s;
            std::vector<double> xs;
            for (int k = 0; k < n; ++k) {
                const brv_point a = pts[k], b = pts[(k + 1) % n];
                // The lower end counts and the upper end does not, so a vertex lying exactly on sy
                // is not counted twice where an outline passes through it. A horizontal edge
                // matches neither half, which also keeps the division below away from zero.
                if ((a.y <= sy && sy < b.y) || (b.y <= sy && sy < a.y)) {
                    xs.push_back(a.x + (b.x - a.x) * (sy - a.y) / (b.y - a.y));
                }
            }
            std::sort(xs.begin(), xs.end());
            // Even-odd rule: sorted crossings are taken in pairs, and only the stretch from the
            // first to the second of a pair is inside.
            for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
                const double x0 = xs[i], x1 = xs[i + 1];
                if (!(x1 > 0 && x0 < w)) {
                    continue;
                }
                const int a = std::clamp(static_cast<int>(std::floor(x0)), 0, w - 1);
                // The last pixel the span really touches: x1 = 2.5 gives 2, and x1 = 3 also gives
                // 2 because the span ends at that pixel's left edge.
                const int b = std::clamp(static_cast<int>(std::ceil(x1)) - 1, 0, w - 1);
                for (int px = a; px <= b; ++px) {
                    const double overlap = std::min(x1, px + 1.0) - std::max(x0, static_cast<double>(px));
                    if (overlap > 0) {
                        // Coverage is rounded to quarters on every sub-scanline, before summing.
                        // An overlap of 0.5 adds 2 on each of the four lines, 8 in total, while
                        // 0.1 rounds to 0 each time and never adds up.
                        counters[px] += static_cast<int>(std::round(overlap * 4));
                    }
                }
            }
        }
        for (int x = 0; x < w; ++x) {
            if (counters[x]) {
                // The multiplication comes before the shift, and the shift truncates: 8 * 255 >> 4
                // is 127, and 16 gives 255. The cap is needed because several narrow spans in one
                // pixel can each round up: six spans 0.15 wide add 6 per line, 24 in total, which
                // would give 382.
                image[static_cast<std::size_t>(y) * w + x] = static_cast<uint8_t>(std::min(counters[x] * 255 >> 4, 255));
            }
        }
    }
    return image;
}

// Box blurs and window extremes by direct sums and scans over clamped windows.
Image directBlur(Image image, int32_t w, int32_t h, int r) {
    // One box pass along rows or columns. A window always has 2r + 1 entries; positions beyond the
    // border repeat the border pixel, so the divisor stays the same everywhere. The division
    // truncates, and since passes build on each other, that loss is part of the expected result.
    const auto pass = [&](Image& in, Image& out, bool rows) {
        const int lines = rows ? h : w, len = rows ? w : h;
        for (int l = 0; l < lines; ++l) {
            for (int i = 0; i < len; ++i) {
                long sum = 0;
                for (int k = i - r; k <= i + r; ++k) {
                    const int c = std::clamp(k, 0, len - 1);
                    sum += rows ? in[static_cast<std::size_t>(l) * w + c] : in[static_cast<std::size_t>(c) * w + l];
                }
                (rows ? out[static_cast<std::size_t>(l) * w + i] : out[static_cast<std::size_t>(i) * w + l]) =
                    static_cast<uint8_t>(sum / (2 * r + 1));
            }
        }
    };
    Image temp(image.size());
    // Each round writes rows into temp and columns back into image, so the result ends up in image
    // after all three rounds.
    for (int i = 0; i < 3; ++i) {
        pass(image, temp, true);
        pass(temp, image, false);
    }
    return image;
}

// A square window splits into a row pass followed by a column pass over the row results, because
// the maximum of row maxima is the maximum of the square; the same holds for minima.
Image directExtreme(Image image, int32_t w, int32_t h, int r, bool max) {
    const auto pick = [max](uint8_t a, uint8_t b) { return max ? std::max(a, b) : std::min(a, b); };
    Image rows = image;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t v = image[static_cast<std::size_t>(y) * w + x];
            // Here the window is cut off at the border instead of repeating the border pixel. For
            // an extreme the two are the same, as a repeated value changes neither maximum nor
            // minimum.
            for (int k = std::max(x - r, 0); k <= std::min(x + r, w - 1); ++k) {
                v = pick(v, image[static_cast<std::size_t>(y) * w + k]);
            }
            rows[static_cast<std::size_t>(y) * w + x] = v;
        }
    }
    Image out = rows;
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            uint8_t v = rows[static_cast<std::size_t>(y) * w + x];
            for (int k = std::max(y - r, 0); k <= std::min(y + r, h - 1); ++k) {
                v = pick(v, rows[static_cast<std::size_t>(k) * w + x]);
            }
            out[static_cast<std::size_t>(y) * w + x] = v;
        }
    }
    return out;
}

// About one pixel in six gets a random value, which may itself be 0; the rest are 0. The generator
// is passed by reference, so successive calls continue its sequence and give different images.
Image randomImage(std::mt19937& rng, int32_t w, int32_t h) {
    Image image(static_cast<std::size_t>(w) * h);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> sparse(0, 5);
    for (uint8_t& v : image) {
        v = sparse(rng) == 0 ? static_cast<uint8_t>(byte(rng)) : 0;
    }
    return image;
}

}  // namespace

TEST(Homography, MapsTheUnitSquareOntoItsQuad) {
    const brv_homography identity = brv_h_unit_to_quad(quadOf({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    EXPECT_EQ(std::vector<double>(identity.m, identity.m + 9), (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));

    // Both horizontal sides run by (20, 2), so the quad is a true parallelogram and the mapping is
    // affine. The two perspective terms must then be exactly 0, not merely small.
    const brv_homography parallelogram = brv_h_unit_to_quad(quadOf({{10, 5}, {30, 7}, {35, 27}, {15, 25}}));
    EXPECT_EQ(parallelogram.m[6], 0.0);
    EXPECT_EQ(parallelogram.m[7], 0.0);

    // Here p0 - p1 + p2 - p3 is -0.3 in x, not 0, so this quad needs the perspective terms.
    const brv_quad trapezoid = quadOf({{0.1, 0.2}, {0.9, 0.1}, {0.7, 0.8}, {0.2, 0.9}});
    const brv_homography h = brv_h_unit_to_quad(trapezoid);
    const brv_point unit[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    brv_homography back{};
    // Fatal on failure, because the loop below would otherwise run its round trip through an
    // all-zero matrix.
    ASSERT_TRUE(brv_h_invert(h, &back));
    for (int k = 0; k < 4; ++k) {
        const brv_point p = brv_h_apply(h, unit[k].x, unit[k].y);
        EXPECT_NEAR(p.x, trapezoid.p[k].x, 1e-12);
        EXPECT_NEAR(p.y, trapezoid.p[k].y, 1e-12);
        const brv_point q = brv_h_apply(back, p.x, p.y);
        EXPECT_NEAR(q.x, unit[k].x, 1e-12);
        EXPECT_NEAR(q.y, unit[k].y, 1e-12);
    }
}

TEST(Homography, ASingularMatrixIsNotInvertedAndTheOutputIsLeftAlone) {
    const brv_homography singular[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{1e-7, 0, 0, 0, 1e-7, 0, 0, 0, 1e-5}},  // det 1e-19
        {{NAN, 0, 0, 0, 1, 0, 0, 0, 1}},
        // Three collinear corners: non-finite entries.
        brv_h_unit_to_quad(quadOf({{0, 0}, {1, 1}, {2, 2}, {0, 1}})),
    };
    // The sevens show whether a refused inversion wrote anything. The second matrix has a
    // determinant that is tiny but not zero, so a plain comparison with 0 would not be enough to
    // refuse it.
    for (const brv_homography& h : singular) {
        brv_homography out{{7, 7, 7, 7, 7, 7, 7, 7, 7}};
        EXPECT_FALSE(brv_h_invert(h, &out));
        EXPECT_EQ(out.m[0], 7);
        EXPECT_EQ(out.m[8], 7);
    }
}

TEST(Mesh, OffsetsPassThroughTheControlPointsAndClampAtTheBorder) {
    // 2 x 1 cells: control points (0..2, 0..1); only column 2 of row 0 is moved.
    brv_point offsets[6] = {{0, 0}, {0, 0}, {0.3, -0.1}, {0, 0}, {0, 0}, {0, 0}};
    // Offsets are stored row by row with cols + 1 points per row, so column 2 of row 0 is index 2
    // of the six.
    const brv_mesh mesh{2, 1, offsets};
    const brv_point last = brv_mesh_offset_at(&mesh, 2, 0);
    EXPECT_DOUBLE_EQ(last.x, 0.3);
    EXPECT_DOUBLE_EQ(last.y, -0.1);
    const brv_point before = brv_mesh_offset_at(&mesh, 0, 0);
    const brv_point negative = brv_mesh_offset_at(&mesh, -5, -5);
    EXPECT_EQ(before.x, negative.x);
    EXPECT_EQ(before.y, negative.y);
    // Halfway between column 1, with offset 0, and column 2, with 0.3. Only the bounds are
    // checked, not the shape of the interpolation.
    const brv_point between = brv_mesh_offset_at(&mesh, 1.5, 0);
    EXPECT_GT(between.x, 0.0);
    EXPECT_LT(between.x, 0.3);
    // A NaN position must still give a usable offset; a NaN result would fail here, since NaN
    // equals nothing.
    const brv_point notANumber = brv_mesh_offset_at(&mesh, NAN, NAN);
    EXPECT_EQ(notANumber.x, before.x);

    struct Case {
        int32_t cols, rows, expected;
    } cases[] = {{3, 3, 4}, {4, 1, 3}, {6, 2, 2}, {7, 7, 1}, {12, 12, 1}, {0, 0, 1}, {1, 1, 4}, {5, 1, 2}};
    // The expected values match 12 divided by the larger side, truncated and held between 1 and 4:
    // 5 x 1 gives 2, and 1 x 1 gives 12, held to 4. The empty mesh is its own case with 1. The
    // null offsets show that only the cell counts matter.
    for (const Case& c : cases) {
        const brv_mesh m{c.cols, c.rows, nullptr};
        EXPECT_EQ(brv_mesh_subdivisions(&m), c.expected) << c.cols << " x " << c.rows;
    }
}

TEST(Flatten, CurvesOnlyTheEdgesWithHandles) {
    brv_point* points = nullptr;
    const brv_vertex straight[3] = {{0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0}};
    // Each call hands over a newly allocated array that the caller must free before reusing the
    // pointer, even when the count is 0, as the last call shows.
    ASSERT_EQ(brv_flatten(straight, 3, &points), 3);
    EXPECT_EQ(points[2].y, 1.0);
    std::free(points);

    // Vertex 1 has only an in-handle: the edge 0 -> 1 curves, the others stay straight.
    const brv_vertex curved[3] = {
        {0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 1, 0, 0, 0.5, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0}};
    // Three vertices plus 15 inner points on the one curved edge make 18. The handle is relative
    // to its vertex: (0, 0.5) at (1, 0) puts the control point at (1, 0.5).
    ASSERT_EQ(brv_flatten(curved, 3, &points), 18);
    EXPECT_EQ(points[0].x, 0.0);
    EXPECT_EQ(points[16].x, 1.0) << "vertex 1 follows the 15 points of its curve";
    EXPECT_EQ(points[17].y, 1.0);
    // B(t) with P0 = (0, 0), C1 = P0, C2 = (1, 0.5), P3 = (1, 0) at t = 8/16.
    EXPECT_DOUBLE_EQ(points[8].x, 3 * 0.25 * 0.5 + 0.125);
    // With t = 0.5 the weight of C2 is 3 * 0.5 * 0.25 = 0.375, so the midpoint is (0.5, 0.1875).
    EXPECT_DOUBLE_EQ(points[8].y, 3 * 0.25 * 0.5 * 0.5);
    for (int i = 1; i <= 15; ++i) {
        EXPECT_GT(points[i].y, 0.0) << "the curve bulges below the straight edge";
    }
    std::free(points);

    EXPECT_EQ(brv_flatten(curved, 0, &points), 0);
    EXPECT_NE(points, nullptr);
    std::free(points);
}

TEST(Raster, CoversPixelsByTheirExactOverlap) {
    // A rectangle whose right edge halves column 2 and whose other edge cuts column 5 at 0.1.
    const Image half = raster({{0, 0}, {2.5, 0}, {2.5, 2}, {0, 2}}, 8, 2);
    EXPECT_EQ(half[1], 255);
    EXPECT_EQ(half[2], 127);  // counter 8 of 16
    EXPECT_EQ(half[3], 0);
    const Image sliver = raster({{0, 0}, {5.1, 0}, {5.1, 2}, {0, 2}}, 8, 2);
    EXPECT_EQ(sliver[4], 255);
    EXPECT_EQ(sliver[5], 0) << "0.1 of a pixel rounds to no coverage";

    const Image inverted = raster({{0, 0}, {2.5, 0}, {2.5, 2}, {0, 2}}, 8, 2, true);
    EXPECT_EQ(inverted[1], 0);
    // Inversion is applied to the finished byte: 255 - 127 is 128.
    EXPECT_EQ(inverted[2], 128);
    EXPECT_EQ(inverted[5], 255);

    // Even-odd: one outline around two overlapping squares leaves their overlap empty.
    const Image twice = raster({{0, 0}, {6, 0}, {6, 6}, {2, 6}, {2, 2}, {8, 2}, {8, 8}, {0, 8}}, 8, 8);
    EXPECT_EQ(twice[1 * 8 + 1], 255);
    EXPECT_EQ(twice[7 * 8 + 7], 255);
    // The sampling lines of row 4 cross the outline at x = 0, 2, 6 and 8. The pairs fill 0 to 2
    // and 6 to 8, leaving pixel 4 outside.
    EXPECT_EQ(twice[4 * 8 + 4], 0);
}

TEST(Raster, FillsWhatLiesOutsideAndClipsWhatStraddles) {
    for (bool invert : {false, true}) {
        const uint8_t fill = invert ? 255 : 0;
        // Fewer than three points enclose nothing, yet the image must still be filled: with 0, or
        // with 255 when inverted.
        for (const auto& tooFew : {std::vector<brv_point>{}, std::vector<brv_point>{{0, 0}, {5, 5}}}) {
            const Image image = raster(tooFew, 4, 4, invert);
            EXPECT_TRUE(std::all_of(image.begin(), image.end(), [fill](uint8_t v) { return v == fill; }));
        }
        const Image away = raster({{10, 10}, {20, 10}, {20, 20}}, 4, 4, invert);
        EXPECT_TRUE(std::all_of(away.begin(), away.end(), [fill](uint8_t v) { return v == fill; }));
    }
    // The span is cut at the left border: pixel 0 is full and pixel 1 is half covered, hence 127.
    const Image straddling = raster({{-3, 0}, {1.5, 0}, {1.5, 1}, {-3, 1}}, 4, 1);
    EXPECT_EQ(straddling, (Image{255, 127, 0, 0}));
    // These coordinates do not fit an int, so they have to be clipped as doubles before any
    // conversion.
    const Image huge = raster({{-1e300, -1e300}, {1e300, -1e300}, {1e300, 1e300}, {-1e300, 1e300}}, 3, 2);
    EXPECT_EQ(huge, (Image(6, 255)));
}

TEST(Raster, MatchesTheEdgeByEdgeRuleOnRandomPolygons) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(-4, 36);
    for (int round = 0; round < 60; ++round) {
        // Between 3 and 11 vertices, drawn from a range wider than the 32 x 24 image on every
        // side, so outlines often cross both themselves and the borders.
        std::vector<brv_point> points(static_cast<std::size_t>(3 + round % 9));
        for (brv_point& p : points) {
            p = {coord(rng), coord(rng)};
        }
        if (round % 5 == 0) {
            points[1].y = points[0].y;  // a horizontal edge
        }
        EXPECT_EQ(raster(points, 32, 24), directRaster(points, 32, 24)) << "round " << round;
    }
}

TEST(Blur, ThreeBoxesOfTheRadiusTheSigmaGives) {
    std::mt19937 rng(3);
    const Image image = randomImage(rng, 23, 17);
    Image same = image;
    // A sigma of 0.3 must leave the image untouched, while 0.31 in the table below already gives
    // radius 1.
    brv_blur8(same.data(), 23, 17, 0.3);
    EXPECT_EQ(same, image);
    // Radii wider than the image count the clamped border pixels again and again; the widest
    // boxes take the division paths meant for sums beyond a table and beyond 2^24.
    struct Case {
        double sigma;
        int radius;
    } cases[] = {{0.31, 1}, {1.5, 1}, {2, 2}, {10, 10}, {40, 40}, {3000, 3000}, {40000, 40000}};
    for (const Case& c : cases) {
        Image blurred = image;
        brv_blur8(blurred.data(), 23, 17, c.sigma);
        // With radius 40000 the window has 80001 entries, and a fully white one would sum to
        // 20,400,255, past 2^24. Exact equality is asked for there too.
        EXPECT_EQ(blurred, directBlur(image, 23, 17, c.radius)) << "sigma " << c.sigma;
    }
    // The average of equal values is that value with no remainder, so a division that came out
    // slightly low would show as 199.
    Image flat(40 * 30, 200);
    brv_blur8(flat.data(), 40, 30, 7);
    EXPECT_TRUE(std::all_of(flat.begin(), flat.end(), [](uint8_t v) { return v == 200; }));
}

TEST(Morphology, GrowsAndShrinksBySquareWindows) {
    Image dot(7 * 7, 0);
    dot[3 * 7 + 3] = 255;
    Image same = dot;
    brv_dilate8(same.data(), 7, 7, 0);
    EXPECT_EQ(same, dot);
    Image grown = dot;
    brv_dilate8(grown.data(), 7, 7, 1);
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 7; ++x) {
            EXPECT_EQ(grown[y * 7 + x], std::abs(x - 3) <= 1 && std::abs(y - 3) <= 1 ? 255 : 0) << x << "," << y;
        }
    }
    // Every 3 x 3 window around the lone dot also holds a zero, so nothing survives.
    brv_erode8(dot.data(), 7, 7, 1);
    EXPECT_TRUE(std::all_of(dot.begin(), dot.end(), [](uint8_t v) { return v == 0; }));

    // Small and large radii take different ways through the image; all must match a scan of
    // every window.
    std::mt19937 rng(11);
    struct Case {
        int32_t w, h, radius;
    } cases[] = {{19, 13, 1}, {19, 13, 2}, {19, 13, 9}, {19, 13, 40}, {80, 70, 33}, {80, 70, 50}, {90, 40, 2'000'000'000}};
    for (const Case& c : cases) {
        const Image image = randomImage(rng, c.w, c.h);
        for (bool max : {true, false}) {
            Image out = image;
            (max ? brv_dilate8 : brv_erode8)(out.data(), c.w, c.h, c.radius);
            // The cap of 100 exceeds every image side used here, so a larger radius already covers
            // the whole image and the result is the same. The engine still receives the full two
            // billion, where 2 * radius + 1 no longer fits an int32_t.
            EXPECT_EQ(out, directExtreme(image, c.w, c.h, std::min(c.radius, 100), max)) << "radius " << c.radius;
        }
    }
}
