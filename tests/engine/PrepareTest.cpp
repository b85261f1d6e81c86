/*
 * Prepares one layer of a JSON scene at a time and checks the numbers and images that come out,
 * before any frame is composed. Each test builds its scene as text through helpers, hands it to a
 * Prepared object with an output size, and reads the fields of its prep. Where a cache is passed,
 * two Prepared objects share it, and comparing their image pointers tells whether an image was
 * reused or made anew. Positions on the design surface are in 1280 x 720 units, while cells,
 * silhouettes and effect images are in output pixels.
 */
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace brv_test;

namespace {

// The text in rest is spliced in as raw JSON members, so it carries no braces of its own and
// brings its own paint.
std::string quadLayer(const std::string& rest) {
    return scene({layer("quad", fullQuad, rest)});
}

// Both the vertices and the result are raw JSON; the result has no trailing comma, so callers add
// one before the next member. std::to_string writes six decimals: 10.000001 stays distinct from
// 10, but a smaller change in the feather would be rounded away here.
std::string maskOf(const std::string& vertices, double feather, bool inverted = false) {
    return R"("mask": {"vertices": )" + vertices + R"(, "feather": )" + std::to_string(feather) +
           R"(, "inverted": )" + (inverted ? "true" : "false") + "}";
}

// The copy gives a raw image pointer a begin and an end for the standard algorithms. The size must
// match the image, since nothing here can check it.
std::vector<uint8_t> bytesOf(const uint8_t* image, std::size_t size) {
    return std::vector<uint8_t>(image, image + size);
}

}  // namespace

TEST(Prepare, LeavesOutWhatCannotShow) {
    // Each entry has a single reason to be left out: the visible flag, zero opacity, a paint of
    // type none, or a library_video paint.
    const char* hidden[] = {
        R"("visible": false, "paint": {"type": "color"})",
        R"("opacity": 0, "paint": {"type": "color"})",
        R"("paint": {"type": "none"})",
        R"("paint": {"type": "library_video", "path": "x"})",
    };
    for (const char* rest : hidden) {
        EXPECT_FALSE(Prepared(quadLayer(rest), 64, 36).ok) << rest;
    }
    // Two points enclose no area, so a polygon needs at least three to be prepared.
    EXPECT_FALSE(Prepared(scene({layer("polygon", "[[0,0],[1,1]]", colour(0xFFFFFFFF))}), 64, 36).ok);
    EXPECT_FALSE(Prepared(scene({layer("triangle", "[[2,2],[3,2],[3,3]]", colour(0xFFFFFFFF))}), 64, 36).ok)
        << "a polygon wholly outside the output";
    EXPECT_FALSE(Prepared(scene({layer("triangle", "[[0.1,0.5],[0.9,0.5],[0.5,0.5]]", colour(0xFFFFFFFF))}), 64, 36).ok)
        << "a polygon without height";

    const Prepared outside(scene({layer("quad", "[[2,2],[3,2],[3,3],[2,3]]", colour(0xFFFFFFFF))}), 64, 36);
    ASSERT_TRUE(outside.ok) << "a quad outside the output is still prepared";
    const brv_cell& cell = outside.prep.cells[0];
    // The pixel range of a cell runs from x0 up to but not including x1, and likewise for y, so
    // one empty axis is enough for nothing to be drawn.
    EXPECT_TRUE(cell.x0 >= cell.x1 || cell.y0 >= cell.y1);

    const Prepared bright(quadLayer(R"("opacity": 1.5, "paint": {"type": "color"})"), 64, 36);
    ASSERT_TRUE(bright.ok);
    // Opacity above 1 is clamped: 1.5 comes out as exactly 1.
    EXPECT_EQ(bright.prep.opacity, 1.0);
}

TEST(Prepare, CoversTheDesignSurfaceWithTheSourceCentred) {
    Engine engine = engineFor("{}");
    brv_engine_declare_source(engine.get(), "wide.png", 1920, 1080);
    brv_engine_declare_source(engine.get(), "square.png", 1000, 1000);
    const brv_sources* sources = brv_engine_sources(engine.get());
    struct Case {
        const char* path;
        double scale, x, y;
    } cases[] = {{"wide.png", 2.0 / 3, 0, 0}, {"square.png", 1.28, 0, -280}};
    // The scale is the larger of the two ratios, so the source leaves no gap. For 1920 x 1080 both
    // 1280/1920 and 720/1080 give 2/3 and nothing is cut. For 1000 x 1000 the ratios are 1.28 and
    // 0.72; at 1.28 the picture is 1280 high, and (720 - 1280) / 2 puts its top at -280.
    for (const Case& c : cases) {
        const Prepared p(quadLayer(R"("paint": {"type": "image", "path": ")" + std::string(c.path) + R"("})"), 64, 36,
                         nullptr, sources);
        ASSERT_TRUE(p.ok);
        EXPECT_FALSE(p.prep.solid);
        EXPECT_STREQ(p.prep.source->key, c.path);
        EXPECT_NEAR(p.prep.cover_scale, c.scale, 1e-12);
        EXPECT_NEAR(p.prep.cover_x, c.x, 1e-9);
        EXPECT_NEAR(p.prep.cover_y, c.y, 1e-9);
    }
    // A path that was not declared doesn't drop the layer: it stays prepared and becomes a solid,
    // opaque dark grey.
    const Prepared missing(quadLayer(R"("paint": {"type": "image", "path": "never.png"})"), 64, 36, nullptr, sources);
    ASSERT_TRUE(missing.ok);
    EXPECT_TRUE(missing.prep.solid);
    EXPECT_EQ(missing.prep.argb, 0xFF333333u);
}

TEST(Prepare, ContentTransformMovesScalesAndTurnsAboutTheCentre) {
    const auto contentAt = [](const brv_prep& p, double x, double y) {
        // The six numbers are a 2 x 3 matrix by rows: the first three give x, the last three y. It
        // runs backwards, from a design point to the content point shown there.
        const double* k = p.inv_content;
        return brv_point{k[0] * x + k[1] * y + k[2], k[3] * x + k[4] * y + k[5]};
    };
    // Scale 0 has no inverse. The matrix must then send every point to the centre (640, 360), and
    // the exact comparison would also catch a NaN from a division by zero.
    const Prepared gone(quadLayer(R"("content": {"scale": 0}, )" + colour(0xFFFFFFFF)), 64, 36);
    for (const brv_point at : {brv_point{0, 0}, brv_point{1279, 719}, brv_point{300, 500}}) {
        const brv_point q = contentAt(gone.prep, at.x, at.y);
        EXPECT_EQ(q.x, 640);
        EXPECT_EQ(q.y, 360);
    }
    // Moved a quarter to the right, doubled and turned a quarter clockwise: the design point
    // 100 px right of the new centre shows the content 50 px above its centre.
    const Prepared moved(quadLayer(R"("content": {"x": 0.25, "scale": 2, "rotation": 90}, )" + colour(0xFFFFFFFF)), 64,
                         36);
    // The new centre is 640 + 0.25 * 1280 = 960, so this point lies at (100, 0) from it. Undoing
    // the clockwise quarter turn gives (0, -100), undoing the scale gives (0, -50), and adding the
    // old centre gives (640, 310).
    const brv_point q = contentAt(moved.prep, 960 + 100, 360);
    EXPECT_NEAR(q.x, 640, 1e-9);
    EXPECT_NEAR(q.y, 310, 1e-9);
}

TEST(Prepare, AMaskIsMadeOnceAndAnyChangeToItMakesAnother) {
    // A limit of 0 does not switch storage off: mask_cached below is expected to be true.
    Cache cache(brv_cache_create(0));
    const std::string box = "[[0.2,0.2],[0.8,0.2],[0.8,0.8],[0.2,0.8]]";
    const std::string same = scene({layer("quad", fullQuad, maskOf(box, 10) + ", " + colour(0xFFFFFFFF)),
                                    layer("quad", "[[0,0],[0.5,0],[0.5,0.5],[0,0.5]]", maskOf(box, 10) + ", " + colour(0xFF00FF00))});
    // The last argument picks the layer: a is the full quad and b the smaller one. Their outlines
    // and colours differ, so only the mask can be the reason for a shared image.
    const Prepared a(same, 64, 36, cache.get(), nullptr, 0);
    const Prepared b(same, 64, 36, cache.get(), nullptr, 1);
    ASSERT_TRUE(a.ok && b.ok);
    EXPECT_EQ(a.prep.mask, b.prep.mask) << "two layers with one mask share its image";
    EXPECT_TRUE(a.prep.mask_cached);
    // The mask has one byte for each design pixel, 1280 x 720, although the output is only 64 x
    // 36.
    const std::vector<uint8_t> feathered = bytesOf(a.prep.mask, 1280 * 720);
    EXPECT_TRUE(std::any_of(feathered.begin(), feathered.end(), [](uint8_t v) { return v > 0 && v < 255; }));

    const Prepared hard(quadLayer(maskOf(box, 0) + ", " + colour(0xFFFFFFFF)), 64, 36, cache.get());
    // Feather 0: only the pixels the edge cuts (none here, the edges fall on pixel borders) are
    // between 0 and 255.
    const std::vector<uint8_t> crisp = bytesOf(hard.prep.mask, 1280 * 720);
    EXPECT_TRUE(std::all_of(crisp.begin(), crisp.end(), [](uint8_t v) { return v == 0 || v == 255; }));
    // The box spans 0.2 to 0.8 of each axis, that is x 256 to 1024 and y 144 to 576. Pixel (640,
    // 360) is inside it and pixel (10, 10) outside.
    EXPECT_EQ(crisp[360 * 1280 + 640], 255);
    EXPECT_EQ(crisp[10 * 1280 + 10], 0);

    // Each variant differs from the feathered box in one input only, however slightly.
    const std::string variants[] = {
        maskOf(box, 10.000001),
        maskOf(box, 10, true),
        maskOf("[[0.2,0.2],[0.8,0.2],[0.8,0.8],[0.2,0.8001]]", 10),
        maskOf(R"([[0.2,0.2],[0.8,0.2],[0.8,0.8],{"x": 0.2, "y": 0.8, "in": [0, 0]}])", 10),
        maskOf(R"([[0.2,0.2],[0.8,0.2],[0.8,0.8],{"x": 0.2, "y": 0.8, "out": [0.3, 0]}])", 10),
    };
    for (const std::string& variant : variants) {
        const Prepared other(quadLayer(variant + ", " + colour(0xFFFFFFFF)), 64, 36, cache.get());
        ASSERT_TRUE(other.ok);
        // The cache still holds the first mask, so a different address means a different image.
        // Even a handle of [0, 0] on a vertex counts as a change.
        EXPECT_NE(other.prep.mask, a.prep.mask) << variant;
    }
}

TEST(Prepare, AChangedOutlineNeverReusesAnImage) {
    Cache cache(brv_cache_create(0));
    const std::string triangle = "[[0.1,0.1],[0.9,0.2],[0.4,0.9]]";
    const std::string effects = R"("effects": {"stroke": {"width": 20}, "glow": {"radius": 30}}, )";
    const Prepared base(scene({layer("triangle", triangle, effects + colour(0xFFFFFFFF))}), 96, 54, cache.get());
    ASSERT_TRUE(base.ok);
    // The stroke is drawn above the fill and the glow below it, so each list has one image to
    // compare.
    ASSERT_EQ(base.prep.above_count, 1);
    ASSERT_EQ(base.prep.below_count, 1);
    const std::string variants[] = {
        scene({layer("triangle", "[[0.1,0.1],[0.9,0.2],[0.4,0.9000001]]", effects + colour(0xFFFFFFFF))}),
        scene({layer("triangle", R"([[0.1,0.1],[0.9,0.2],{"x": 0.4, "y": 0.9, "in": [0, 0]}])",
                     effects + colour(0xFFFFFFFF))}),
        scene({layer("polygon", triangle, effects + colour(0xFFFFFFFF))}),
        scene({layer("triangle", triangle, R"("effects": {"stroke": {"width": 21}, "glow": {"radius": 30}}, )" +
                                               colour(0xFFFFFFFF))}),
    };
    // The variants change, in turn, one coordinate by 0.0000001, a vertex by a zero handle, the
    // layer's type with the same points, and the stroke width by 1. Reusing an image for any of
    // them would show a stale outline.
    for (const std::string& json : variants) {
        const Prepared other(json, 96, 54, cache.get());
        ASSERT_TRUE(other.ok);
        EXPECT_NE(other.prep.above[0].image, base.prep.above[0].image) << json;
    }
    // One more output row is enough for a new silhouette, since silhouettes are made in output
    // pixels.
    const Prepared otherSize(scene({layer("triangle", triangle, effects + colour(0xFFFFFFFF))}), 96, 55, cache.get());
    EXPECT_NE(otherSize.prep.silhouette, base.prep.silhouette);
    const Prepared again(scene({layer("triangle", triangle, effects + colour(0xFF0000FF))}), 96, 54, cache.get());
    EXPECT_EQ(again.prep.silhouette, base.prep.silhouette) << "the paint does not shape the outline";
}

TEST(Prepare, MeshesSplitIntoCellsOnlyWhenTheyBend) {
    // A 3 x 3 mesh has 4 x 4 = 16 grid points counted along the rows, so index 5 is row 1, column
    // 1, an inner point.
    const std::string offsets = meshOffsets(16, {{5, "[0.01, 0]"}});
    const Prepared bent(quadLayer(R"("mesh": {"cols": 3, "rows": 3, "offsets": )" + offsets + "}, " + colour(0xFFFFFFFF)),
                        64, 36);
    ASSERT_TRUE(bent.ok);
    // One moved point splits the whole mesh, not just the cells around it: 9 mesh cells with 16
    // pieces each make 144.
    EXPECT_EQ(bent.prep.cell_count, 144);
    // The first cell sits in the layer's corner. Its sides 0 and 3 lie on the layer's outline,
    // while sides 1 and 2 border other cells and must not be treated as edges.
    EXPECT_TRUE(bent.prep.cells[0].outline[0] && bent.prep.cells[0].outline[3]);
    EXPECT_FALSE(bent.prep.cells[0].outline[1] || bent.prep.cells[0].outline[2]);
    const Prepared flat(quadLayer(R"("mesh": {"cols": 3, "rows": 3}, )" + colour(0xFFFFFFFF)), 64, 36);
    EXPECT_EQ(flat.prep.cell_count, 1);
}

TEST(Prepare, CellsOfAFoldedMeshAreDrawnAsFlatHalvesWithinTheLayer) {
    // Grid point (1, 1) of a 3 x 3 mesh over the whole output dragged past point (2, 2).
    const std::string offsets = meshOffsets(16, {{5, "[0.5, 0.5]"}});
    const Prepared folded(
        quadLayer(R"("mesh": {"cols": 3, "rows": 3, "offsets": )" + offsets + "}, " + colour(0xFFFFFFFF)), 64, 36);
    ASSERT_TRUE(folded.ok);
    EXPECT_GT(folded.prep.cell_count, 144) << "the concave and folded cells come in halves";
    for (int32_t i = 0; i < folded.prep.cell_count; ++i) {
        const brv_cell& cell = folded.prep.cells[i];
        // A half still carries four corners, so all four are checked on each cell. The weights
        // must be positive for the perspective division to keep a point on the right side, and the
        // 1e-9 allows for rounding at the border.
        for (int k = 0; k < 4; ++k) {
            EXPECT_GT(cell.w[k], 0) << "cell " << i;
            EXPECT_TRUE(cell.dst[k].x >= -1e-9 && cell.dst[k].x <= 64 + 1e-9 && cell.dst[k].y >= -1e-9 &&
                        cell.dst[k].y <= 36 + 1e-9)
                << "cell " << i;
            // The inverse takes each corner back to its design point.
            const brv_point back = brv_h_apply(cell.inverse, cell.dst[k].x, cell.dst[k].y);
            EXPECT_NEAR(back.x, cell.src[k].x, 1e-6) << "cell " << i;
            EXPECT_NEAR(back.y, cell.src[k].y, 1e-6) << "cell " << i;
        }
    }
}

TEST(Prepare, APolygonGetsADesignBoxAndASilhouette) {
    // (100, 100)-(740, 460) output pixels on a 1000 x 1000 output.
    const Prepared p(scene({layer("triangle", "[[0.1,0.1],[0.74,0.1],[0.42,0.46]]", colour(0xFFFFFFFF))}), 1000, 1000);
    ASSERT_TRUE(p.ok);
    EXPECT_TRUE(p.prep.polygon);
    // The polygon's bounding box is 640 x 360 pixels, and the design surface is fitted to it: 640
    // / 1280 and 360 / 720 both give 0.5.
    EXPECT_NEAR(p.prep.box_scale, 0.5, 1e-12);
    EXPECT_NEAR(p.prep.box_x, 100, 1e-9);
    EXPECT_NEAR(p.prep.box_y, 100, 1e-9);
    EXPECT_EQ(p.prep.silhouette_x, 100);
    EXPECT_EQ(p.prep.silhouette_y, 100);
    EXPECT_EQ(p.prep.silhouette_width, 640);
    EXPECT_EQ(p.prep.silhouette_height, 360);
    // The index is row * 640 + column within the box. Halfway down, at row 180, the triangle spans
    // about columns 160 to 480, so column 320 is covered. At row 350 only a few columns around 320
    // are left, and column 10 is empty.
    EXPECT_EQ(p.prep.silhouette[180 * 640 + 320], 255);
    EXPECT_EQ(p.prep.silhouette[350 * 640 + 10], 0);
}

TEST(Prepare, EffectImagesScaleWithTheOutputHeight) {
    const std::string shadow = scene({layer("quad", "[[0.25,0.25],[0.75,0.25],[0.75,0.75],[0.25,0.75]]",
                                            R"("effects": {"shadow": {"dx": 10, "dy": -10, "blur": 5}}, )" +
                                                colour(0xFFFFFFFF))});
    // Margin and shift follow the output height: from 1080 to 540 rows the margin drops from 30 to
    // 15 and the shift from 10 to 5.
    struct Case {
        int32_t w, h, margin, shift;
    } cases[] = {{1920, 1080, 30, 10}, {960, 540, 15, 5}};
    for (const Case& c : cases) {
        const Prepared p(shadow, c.w, c.h);
        ASSERT_TRUE(p.ok);
        ASSERT_EQ(p.prep.below_count, 1);
        const brv_fx& fx = p.prep.below[0];
        // The image reaches past the quad by the margin on both sides. At 1920 wide the quad
        // starts at 480 and is 960 wide, so the image starts at 450 and is 1020 wide.
        EXPECT_EQ(fx.x, c.w / 4 - c.margin);
        EXPECT_EQ(fx.width, c.w / 2 + 2 * c.margin);
        // The scene names no shadow colour, so this is the default: black with alpha 0x99, or 153
        // of 255.
        EXPECT_EQ(fx.argb, 0x99000000u);
        // The shadow's middle row is moved right by the shift: the first lit column follows it.
        const uint8_t* row = fx.image + static_cast<std::size_t>(fx.height / 2) * fx.width;
        // A blurred edge passes half coverage near where the sharp edge would be, so the first
        // value above 127 marks the shifted outline. At 1080 rows that is about column 30 + 10 =
        // 40.
        const int lit = static_cast<int>(std::find_if(row, row + fx.width, [](uint8_t v) { return v > 127; }) - row);
        EXPECT_NEAR(lit, c.margin + c.shift, 1) << c.h;
    }

    // By the scale above, a stroke of 1 at 720 rows is about 0.67 pixels. It must still leave
    // something lit.
    const Prepared thin(scene({layer("triangle", "[[0.1,0.1],[0.9,0.1],[0.5,0.9]]",
                                     R"("effects": {"stroke": {"width": 1}}, )" + colour(0xFFFFFFFF))}),
                        1280, 720);
    ASSERT_EQ(thin.prep.above_count, 1);
    const brv_fx& stroke = thin.prep.above[0];
    const std::vector<uint8_t> ring = bytesOf(stroke.image, static_cast<std::size_t>(stroke.width) * stroke.height);
    EXPECT_TRUE(std::any_of(ring.begin(), ring.end(), [](uint8_t v) { return v > 0; })) << "radius 1 at the least";
}

TEST(Prepare, TranslucentOrKeyedLayersWithEffectsAreGroups) {
    // The columns are the members under test, whether the layer becomes a group, and the effect
    // images below and above the fill. Opacity 0.5 without effects is no group, as there is
    // nothing to blend with the fill first. In the last row the stroke gives one image and the
    // bevel the other two, while a glow of radius 0 gives none.
    struct Case {
        const char* rest;
        bool group;
        int32_t below, above;
    } cases[] = {
        {R"("opacity": 1, "effects": {"stroke": {}, "shadow": {}})", false, 1, 1},
        {R"("opacity": 0.5, "effects": {"stroke": {}, "shadow": {}})", true, 1, 1},
        {R"("lumaKey": true, "effects": {"glow": {}})", true, 1, 0},
        {R"("opacity": 0.5)", false, 0, 0},
        {R"("effects": {"bevel": {}, "stroke": {}, "glow": {"radius": 0}})", false, 0, 3},
    };
    for (const Case& c : cases) {
        // The fill colour is fully opaque, so a group can come only from the opacity or the luma
        // key.
        const Prepared p(quadLayer(std::string(c.rest) + ", " + colour(0xFFFF0000)), 64, 36);
        ASSERT_TRUE(p.ok) << c.rest;
        EXPECT_EQ(p.prep.group, c.group) << c.rest;
        EXPECT_EQ(p.prep.below_count, c.below) << c.rest;
        EXPECT_EQ(p.prep.above_count, c.above) << c.rest;
    }
    const Prepared text(quadLayer(R"("paint": {"type": "text"}, "effects": {"stroke": {}})"), 64, 36);
    ASSERT_TRUE(text.ok);
    EXPECT_EQ(text.prep.above_count, 0) << "a text layer gets no effect images";
}
