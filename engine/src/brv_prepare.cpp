// Layer preparation: one resolved layer turned into what both back ends draw, for an output of
// W x H pixels: the content mapping (design surface, cover fit, content transform), the shape
// (warped cells, or a polygon through a silhouette image), the mask and the effect images. The
// 8-bit images come from the render cache when their key is there.
#include "brivon_engine.h"
#include "brv_cache.h"
#include "brv_geom.h"
#include "brv_guard.h"
#include "brv_numbers.h"
#include "brv_prepare.h"
#include "brv_size.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <numbers>
#include <vector>

namespace brv {
namespace {

// The seeds start separate hash chains. shapeKey feeds the same fields into a silhouette key and
// into the base key of the effects, so with one common seed the two would begin with the same
// chain.
constexpr uint64_t maskSeed = 933;
constexpr uint64_t silhouetteSeed = 3089;
constexpr uint64_t effectSeed = 495;
// Opaque grey that stands in when a paint has no key, its source is not found, or the source has
// no pixels.
constexpr uint32_t missingSourceArgb = 0xFF333333;

// The code is chained onto a layer's common effect key, so the values must stay distinct: two
// equal codes would give two different images one cache key.
enum EffectCode : uint32_t { shadowCode = 0, glowCode = 1, highlightCode = 2, bevelShadowCode = 3, strokeCode = 4 };

// For buffers that come from malloc or from brv_flatten. The same std::free is used by
// brv_prep_free, so a pointer released from an Image can move into the record unchanged.
struct FreeDeleter {
    void operator()(void* p) const noexcept { std::free(p); }
};
using Points = std::unique_ptr<brv_point[], FreeDeleter>;
using Image = std::unique_ptr<uint8_t[], FreeDeleter>;

// Asks for at least one byte, so that null means out of memory and not an empty image. The bytes
// are left uninitialised, and a `make` function handed to obtain starts from arbitrary contents.
Image newImage(std::size_t size) {
    return Image(static_cast<uint8_t*>(std::malloc(std::max<std::size_t>(size, 1))));
}

// Chained brv_hash over fields written in a fixed byte form, so that padding never enters a key.
class KeyHasher {
public:
    explicit KeyHasher(uint64_t seed) : h_(seed) {}
    // The last hash is the seed of the next, so the order of the calls is part of the key.
    void bytes(const void* p, std::size_t n) { h_ = brv_hash(h_, p, n); }
    // Hashes the bit pattern, not the value: 0.0 and -0.0 are equal numbers but give different
    // keys, which costs no more than a second image.
    void f64(double v) { bytes(&v, sizeof v); }
    void i32(int32_t v) { bytes(&v, sizeof v); }
    void u8(uint8_t v) { bytes(&v, 1); }
    uint64_t value() const { return h_; }

private:
    uint64_t h_;
};

// 56 bytes a vertex: x, y, the two handle flags, six zero bytes, the in and out handles.
void hashVertex(KeyHasher& key, const brv_vertex& v) {
    uint8_t block[56] = {};
    const double head[2] = {v.x, v.y};
    const double handles[4] = {v.in_dx, v.in_dy, v.out_dx, v.out_dy};
    std::memcpy(block, head, 16);
    block[16] = v.has_in;
    block[17] = v.has_out;
    std::memcpy(block + 24, handles, 32);
    key.bytes(block, sizeof block);
}

// The effect values of a resolved layer as the 88 bytes they take in brv_resolved, gaps zeroed.
void hashEffects(KeyHasher& key, const brv_resolved& r) {
    // The values of all four effects go into one block, so changing the glow radius also gives the
    // shadow, bevel and stroke new keys. That is needed, because prepareEffects crops these images
    // to one common rectangle whose margin depends on the widest effect.
    uint8_t block[88] = {};
    block[0] = r.has_stroke;
    block[1] = r.has_shadow;
    block[2] = r.has_glow;
    block[3] = r.has_bevel;
    const auto put = [&block](std::size_t at, const auto& v) { std::memcpy(block + at, &v, sizeof v); };
    put(8, r.stroke_width);
    put(16, r.stroke_argb);
    put(24, r.shadow_dx);
    put(32, r.shadow_dy);
    put(40, r.shadow_blur);
    put(48, r.shadow_argb);
    put(56, r.glow_radius);
    put(64, r.glow_argb);
    put(72, r.bevel_depth);
    put(80, r.bevel_highlight);
    put(84, r.bevel_shadow);
    key.bytes(block, sizeof block);
}

// Everything that shapes a layer's outline in output pixels: the resolved points, each vertex's
// handles and handle flags (a flag alone turns an edge into a curve of 16 pieces), the vertex
// count, the shape kind and the output size.
uint64_t shapeKey(uint64_t seed, const brv_resolved& r, int32_t width, int32_t height) {
    const brv_layer& layer = *r.layer;
    KeyHasher key(seed);
    // Two doubles a vertex, taken from the resolved layer; the x and y stored in the scene's
    // vertices do not enter the key, as the outline is not drawn from them.
    key.bytes(r.vertices, sizeof(double) * 2 * static_cast<std::size_t>(layer.vertex_count));
    for (int32_t i = 0; i < layer.vertex_count; ++i) {
        const brv_vertex& v = layer.vertices[i];
        const double handles[4] = {v.in_dx, v.in_dy, v.out_dx, v.out_dy};
        key.bytes(handles, sizeof handles);
    }
    // The same four points give a different effect outline for an ellipse than for a quad, so the
    // kind has to separate their keys.
    key.i32(layer.shape_kind);
    key.i32(width);
    key.i32(height);
    for (int32_t i = 0; i < layer.vertex_count; ++i) {
        key.u8(layer.vertices[i].has_in);
        key.u8(layer.vertices[i].has_out);
    }
    key.i32(layer.vertex_count);
    return key.value();
}

// An image from the cache, or made by `make` on a miss and offered to the cache. A cached buffer
// of another size (two images under one key) is never used: the image is then made afresh and
// kept by the record.
template <class Make>
bool obtain(const SharedCache& cache, uint64_t key, std::size_t size, Make make, uint8_t*& image, bool& cached) {
    uint64_t found = 0;
    auto* hit = static_cast<uint8_t*>(cache.get(key, &found));
    // Both conditions matter: the size is known to the caller alone, and using a shorter buffer
    // would let later steps read past its end.
    if (hit && found == size) {
        image = hit;
        cached = true;
        return true;
    }
    // `make` may throw. The buffer is owned by `made` until it is released, so it is freed then,
    // and `image` and `cached` keep the zeros prepareShared gave them.
    Image made = newImage(size);
    if (!made) {
        return false;
    }
    make(made.get());
    // The key is already taken by a buffer of another size, so this image is not offered to the
    // cache. With `cached` false, brv_prep_free frees it.
    if (hit) {
        image = made.release();
        cached = false;
        return true;
    }
    // Ownership is given up before the call. From here the returned pointer is the one to draw
    // from, and `cached` decides whether brv_prep_free frees it.
    image = static_cast<uint8_t*>(cache.put(key, made.release(), size, &cached));
    return true;
}

// brv_flatten into an owned array; throws when memory runs out.
int32_t flatten(const brv_vertex* vertices, int32_t n, Points& out) {
    brv_point* points = nullptr;
    const int32_t count = brv_flatten(vertices, n, &points);
    // Owned before the test, so no later exception can leak it. A null result throws even if the
    // count is 0, and prepareShared turns the exception into Prepared::failed.
    out.reset(points);
    if (!points) {
        throw std::bad_alloc();
    }
    return count;
}

// The layer's vertices with the resolved positions and the scene's handles, flattened.
int32_t flattenResolved(const brv_resolved& r, Points& out) {
    const brv_layer& layer = *r.layer;
    // Works on a copy, as the layer belongs to the scene and must keep its own positions. Handles
    // and handle flags come along with the copy; x and y are then overwritten from the interleaved
    // resolved pairs.
    std::vector<brv_vertex> vertices(layer.vertices, layer.vertices + layer.vertex_count);
    for (int32_t i = 0; i < layer.vertex_count; ++i) {
        vertices[i].x = r.vertices[2 * i];
        vertices[i].y = r.vertices[2 * i + 1];
    }
    return flatten(vertices.data(), layer.vertex_count, out);
}

// The resolved positions of a four-cornered layer, in normalised output points.
brv_quad cornersOf(const brv_resolved& r) {
    // Reads eight doubles without a check, so callers first make sure that the layer has exactly
    // four vertices.
    const double* v = r.vertices;
    return brv_quad{{{v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}, {v[6], v[7]}}};
}

struct Bounds {
    double minX, minY, maxX, maxY;
};

// The bounding box, or nothing when a point is not finite.
bool boundsOf(const brv_point* points, int32_t count, Bounds& b) {
    // Needs at least one point, which both callers check before the call. When the result is
    // false, `b` holds the box of the points before the bad one and must not be used.
    b = Bounds{points[0].x, points[0].y, points[0].x, points[0].y};
    for (int32_t i = 0; i < count; ++i) {
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) {
            return false;
        }
        b.minX = std::min(b.minX, points[i].x);
        b.minY = std::min(b.minY, points[i].y);
        b.maxX = std::max(b.maxX, points[i].x);
        b.maxY = std::max(b.maxY, points[i].y);
    }
    return true;
}

// Pixel rectangle from..to (exclusive) of a span widened by margin, inside 0..limit.
struct Span {
    int32_t from;
    int32_t size;
};
// Rounds outwards so that partly covered pixels are included. With min 10.3, max 20.2, margin 2
// and limit 100, from is floor(8.3) = 8, to is ceil(22.2) = 23 and the size is 15. Clamping is
// done in double, before the casts, so that a far-off point cannot overflow an int32_t.
Span pixelSpan(double min, double max, double margin, int32_t limit) {
    const double from = std::max(std::floor(min - margin), 0.0);
    const double to = std::min(std::ceil(max + margin), static_cast<double>(limit));
    // Written as a negation so that NaN also gives the empty span, along with a span wholly
    // outside 0..limit.
    if (!(to - from >= 1)) {
        return Span{0, 0};
    }
    return Span{static_cast<int32_t>(from), static_cast<int32_t>(to - from)};
}

// Widens both sides before multiplying, as the product of two int32_t values could overflow.
std::size_t areaOf(int32_t w, int32_t h) {
    return static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
}

void subtractFloor(uint8_t* a, const uint8_t* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        // Without the floor the cast would wrap: 3 - 5 would become 254, a bright pixel where none
        // belongs.
        a[i] = static_cast<uint8_t>(a[i] > b[i] ? a[i] - b[i] : 0);
    }
}

// dilate(image, r) - erode(image, r), floored at 0: a band about 2r wide along the outline.
void ringInto(uint8_t* out, const uint8_t* silhouette, int32_t w, int32_t h, int32_t r) {
    const std::size_t n = areaOf(w, h);
    // The silhouette is shared by several effects, so it is only read: the grown copy is made in
    // `out` and the shrunk one in `inner`. Pixels deeper inside than r are full in both and cancel
    // to 0, which leaves the band. `out` must not overlap `silhouette`.
    std::memcpy(out, silhouette, n);
    dilate8(out, w, h, r);
    std::vector<uint8_t> inner(silhouette, silhouette + n);
    erode8(inner.data(), w, h, r);
    subtractFloor(out, inner.data(), n);
}

void sourceFit(brv_prep& prep, const brv_resolved& r, const brv_sources* sources) {
    if (r.paint.kind == BRV_PAINT_COLOR) {
        prep.solid = true;
        prep.argb = r.paint.argb;
        return;
    }
    const brv_source* source = sources && r.paint.key ? findSource(sources, r.paint.key) : nullptr;
    // A width or height below 1 is treated like a missing source; a zero would otherwise be a
    // divisor in the cover scale.
    if (!source || source->width < 1 || source->height < 1) {
        prep.solid = true;
        prep.argb = missingSourceArgb;
        return;
    }
    prep.source = source;
    const double w = source->width;
    const double h = source->height;
    // The larger ratio makes the source fill the whole 1280 x 720 surface, centred, with the
    // excess hanging over. A 1920 x 1440 source gets s = max(0.667, 0.5) = 0.667 and becomes 1280
    // x 960, so cover_x is 0 and cover_y is 360 - 480 = -120.
    const double s = std::max(1280 / w, 720 / h);
    prep.cover_scale = s;
    prep.cover_x = 640 - w * s / 2;
    prep.cover_y = 360 - h * s / 2;
}

// Twice the signed area of the triangle a, b, c. The sign tells which way the path turns at b, and
// 0 means that the points lie on one line.
double turn(brv_point a, brv_point b, brv_point c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// The first corners k of the halves k, k + 1, k + 2 of a cell: split along the diagonal that
// turns both the same way (through the inner corner of a concave cell), so that they cover it.
std::array<int, 2> halvesOf(const brv_point quad[4]) {
    // Tests the diagonal from corner 0 to corner 2. For (4,0), (1,1), (0,4), (0,0) the turns are
    // -8 and 16, so that diagonal runs outside the cell. The result {3, 1} gives the triangles 3,
    // 0, 1 and 1, 2, 3, which meet at the inner corner (1,1). A turn of 0 also selects this second
    // split.
    const double first = turn(quad[0], quad[1], quad[2]);
    const double second = turn(quad[2], quad[3], quad[0]);
    if ((first > 0 && second > 0) || (first < 0 && second < 0)) {
        return {0, 2};
    }
    return {3, 1};
}

// Output pixels (x1, y1 exclusive) around the corners, or nothing when one is not finite.
void cellBounds(brv_cell& cell, const brv_point q[4], int32_t width, int32_t height) {
    // Set first, so that the early return below leaves an empty rectangle.
    cell.x0 = cell.y0 = cell.x1 = cell.y1 = 0;
    for (int k = 0; k < 4; ++k) {
        if (!std::isfinite(q[k].x) || !std::isfinite(q[k].y)) {
            return;  // a corner off at infinity: nothing to draw
        }
    }
    double minX = q[0].x, maxX = q[0].x, minY = q[0].y, maxY = q[0].y;
    for (int k = 1; k < 4; ++k) {
        minX = std::min(minX, q[k].x);
        maxX = std::max(maxX, q[k].x);
        minY = std::min(minY, q[k].y);
        maxY = std::max(maxY, q[k].y);
    }
    // One spare pixel is added on each side unless the output's edge is reached: min 10.4 gives 9,
    // and max 20.2 with limit 100 gives 22. Far-off values saturate. A cell beyond the output can
    // end with x1 below x0, or with a negative x1, so a loop over the rectangle must take x1 <= x0
    // as empty.
    const auto low = [](double min) { return std::floor(min) <= 0 ? 0 : saturatingInt32(std::floor(min) - 1); };
    const auto high = [](double max, int32_t limit) {
        return std::ceil(max) >= limit ? limit : saturatingInt32(std::ceil(max) + 1);
    };
    cell.x0 = low(minX);
    cell.y0 = low(minY);
    cell.x1 = high(maxX, width);
    cell.y1 = high(maxY, height);
}

// A flat triangle as a cell: design points src onto normalised output points dst, with a fourth
// corner halfway along the closing edge, weights 1 (no perspective) and the two first edges'
// outline flags left to the caller.
void triangleSetup(brv_cell& cell, const brv_point src[3], const brv_point dst[3], int32_t width, int32_t height) {
    brv_point q[4];
    for (int k = 0; k < 3; ++k) {
        q[k] = brv_point{dst[k].x * width, dst[k].y * height};
        cell.src[k] = src[k];
    }
    // The fourth corner lies on the edge from corner 2 back to corner 0, so the four-cornered cell
    // covers exactly the triangle. Source and destination both take the midpoint, which keeps the
    // mapping flat along that edge.
    q[3] = brv_point{(q[2].x + q[0].x) / 2, (q[2].y + q[0].y) / 2};
    cell.src[3] = brv_point{(src[2].x + src[0].x) / 2, (src[2].y + src[0].y) / 2};
    // Output pixel to design point: the design triangle's frame after the inverse of the output's.
    const auto frame = [](const brv_point t[3]) {
        // The columns are the two edges from t[0] and t[0] itself, so (0,0) goes to t[0], (1,0) to
        // t[1] and (0,1) to t[2].
        return brv_homography{
            {t[1].x - t[0].x, t[2].x - t[0].x, t[0].x, t[1].y - t[0].y, t[2].y - t[0].y, t[0].y, 0, 0, 1}};
    };
    brv_homography toFrame;
    const brv_homography design = frame(src);
    // Stays zero when the triangle has no area in output pixels and its frame cannot be inverted.
    cell.inverse = brv_homography{};
    if (brv_h_invert(frame(q), &toFrame)) {
        // The product design * toFrame applies toFrame first: a pixel becomes a position in the
        // triangle's frame, and that becomes a design point. In the other order the two steps
        // would not fit together.
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) {
                cell.inverse.m[row * 3 + col] = design.m[row * 3] * toFrame.m[col] +
                                                design.m[row * 3 + 1] * toFrame.m[3 + col] +
                                                design.m[row * 3 + 2] * toFrame.m[6 + col];
            }
        }
    }
    for (int k = 0; k < 4; ++k) {
        cell.dst[k] = q[k];
        cell.w[k] = 1;
        // Edges 2 and 3 are the two parts of the diagonal through the split cell. They are inside
        // the layer and so stay 0; the caller sets edges 0 and 1.
        cell.outline[k] = 0;
    }
    cellBounds(cell, q, width, height);
}

void contentTransform(brv_prep& prep, const brv_resolved& r) {
    // The matrix goes from a placed point back to the content, hence the reciprocal scale and the
    // negated angle. A scale of 0 has no inverse; k = 0 then sends all points to the centre (640,
    // 360) instead of dividing by zero.
    const double k = r.content_scale == 0 ? 0 : 1 / r.content_scale;
    const double cx = 640 + r.content_x * 1280;
    const double cy = 360 + r.content_y * 720;
    const double theta = -r.content_rotation * std::numbers::pi / 180;
    const double a = std::cos(theta) * k;
    const double b = -std::sin(theta) * k;
    const double d = std::sin(theta) * k;
    const double e = std::cos(theta) * k;
    // The constant terms bring the moved centre back to (640, 360). With scale 2, no rotation and
    // content_x 0.25, cx is 960, a is 0.5 and the x constant is 640 - 480 = 160, so x = 960 gives
    // 480 + 160 = 640.
    const double inverse[6] = {a, b, 640 - cx * a - cy * b, d, e, 360 - cx * d - cy * e};
    std::memcpy(prep.inv_content, inverse, sizeof inverse);
}

bool prepareMask(brv_prep& prep, const brv_layer& layer, const SharedCache& cache) {
    // A mask is drawn on the 1280 x 720 design surface whatever the output size, so width and
    // height are not in the key and one cached mask serves all sizes. A new mask setting that
    // changes the image must be hashed here too.
    KeyHasher key(maskSeed);
    for (int32_t i = 0; i < layer.mask_vertex_count; ++i) {
        hashVertex(key, layer.mask_vertices[i]);
    }
    key.f64(layer.mask_feather);
    key.u8(layer.mask_inverted);
    return obtain(cache, key.value(), areaOf(1280, 720),
                  [&layer](uint8_t* image) {
                      Points points;
                      const int32_t count = flatten(layer.mask_vertices, layer.mask_vertex_count, points);
                      for (int32_t i = 0; i < count; ++i) {
                          points[i].x *= 1280;
                          points[i].y *= 720;
                      }
                      rasterPolygon(points.get(), count, image, 1280, 720, layer.mask_inverted);
                      // The feather is the width of the soft edge in design units, and half of it
                      // is the blur's sigma: a feather of 12 blurs with 6. At 0 the edge stays as
                      // rasterised.
                      if (layer.mask_feather > 0) {
                          blur8(image, 1280, 720, layer.mask_feather / 2);
                      }
                  },
                  prep.mask, prep.mask_cached);
}

bool prepareCells(brv_prep& prep, const brv_resolved& r, int32_t width, int32_t height) {
    const brv_layer& layer = *r.layer;
    const brv_quad corners = cornersOf(r);
    const brv_mesh& mesh = layer.mesh;
    bool warped = false;
    // A mesh counts only if some offset is not zero. Otherwise one homography over the whole
    // surface gives the picture, with no grid to build.
    if (layer.has_mesh && mesh.offsets && mesh.cols >= 1 && mesh.rows >= 1) {
        // Offsets sit on the grid points, one more than the cells in each direction: a 3 x 2 mesh
        // has 4 * 3 = 12.
        const std::size_t count = (static_cast<std::size_t>(mesh.cols) + 1) * (static_cast<std::size_t>(mesh.rows) + 1);
        for (std::size_t i = 0; i < count && !warped; ++i) {
            warped = mesh.offsets[i].x != 0 || mesh.offsets[i].y != 0;
        }
    }
    if (!warped) {
        // Allocated with calloc, as brv_prep_free releases the cells with std::free.
        prep.cells = static_cast<brv_cell*>(std::calloc(1, sizeof(brv_cell)));
        if (!prep.cells) {
            return false;
        }
        prep.cell_count = 1;
        cellSetup(prep.cells[0], 0, 0, 1280, 720, corners.p, width, height);
        return true;
    }
    // Each mesh cell is cut into n x n drawn cells so that its curve is followed. A 3 x 2 mesh
    // with n = 4 gives 12 x 8 cells on 13 x 9 = 117 grid points. Neighbouring cells read the same
    // grid point, so no gap opens between them.
    const int32_t n = brv_mesh_subdivisions(&mesh);
    const int32_t columns = mesh.cols * n;
    const int32_t rows = mesh.rows * n;
    const brv_homography hq = brv_h_unit_to_quad(corners);
    std::vector<brv_point> grid((static_cast<std::size_t>(columns) + 1) * (static_cast<std::size_t>(rows) + 1));
    for (int32_t j = 0; j <= rows; ++j) {
        for (int32_t i = 0; i <= columns; ++i) {
            grid[static_cast<std::size_t>(j) * (columns + 1) + i] =
                meshPoint(hq, mesh, static_cast<double>(i) / n, static_cast<double>(j) / n);
        }
    }
    const auto at = [&](int32_t i, int32_t j) { return grid[static_cast<std::size_t>(j) * (columns + 1) + i]; };
    std::vector<brv_cell> cells;
    // Room for one cell per grid square; split squares add a second one, so the vector may still
    // grow. References from emplace_back are therefore finished with before the next cell is
    // added.
    cells.reserve(static_cast<std::size_t>(columns) * rows);
    for (int32_t j = 0; j < rows; ++j) {
        for (int32_t i = 0; i < columns; ++i) {
            const brv_point quad[4] = {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)};
            // x1 is computed by the same expression as the next cell's x0, so shared edges agree
            // to the last bit and the final x1 is exactly 1280.
            const double x0 = i * 1280.0 / columns, y0 = j * 720.0 / rows;
            const double x1 = (i + 1) * 1280.0 / columns, y1 = (j + 1) * 720.0 / rows;
            // Edge k runs from corner k to corner k + 1: top, right, bottom, left. It is flagged
            // where it lies on the layer's border, so inner grid lines are not taken for outline.
            const uint8_t outline[4] = {j == 0, i == columns - 1, j == rows - 1, i == 0};
            if (cellIsProjective(quad)) {
                brv_cell& cell = cells.emplace_back();
                cellSetup(cell, x0, y0, x1, y1, quad, width, height);
                // Replaces the four ones set by cellSetup, which are right for a layer of a single
                // cell.
                std::memcpy(cell.outline, outline, sizeof outline);
                continue;
            }
            // Concave or folded: no homography may draw it, two flat halves do.
            const brv_point design[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
            for (const int k : halvesOf(quad)) {
                // The triangle's first two edges are the cell's edges a and b, so their flags
                // carry over by index. For k = 3 the corners are 3, 0, 1 and the flags are those
                // of the left and top edges.
                const int a = k, b = (k + 1) % 4, c = (k + 2) % 4;
                const brv_point src[3] = {design[a], design[b], design[c]};
                const brv_point dst[3] = {quad[a], quad[b], quad[c]};
                brv_cell& cell = cells.emplace_back();
                triangleSetup(cell, src, dst, width, height);
                cell.outline[0] = outline[a];
                cell.outline[1] = outline[b];
            }
        }
    }
    // The cells are collected in a vector because the number of split squares is not known
    // beforehand, then copied to a buffer that the record can own.
    prep.cells = static_cast<brv_cell*>(std::calloc(cells.size(), sizeof(brv_cell)));
    if (!prep.cells) {
        return false;
    }
    std::memcpy(prep.cells, cells.data(), cells.size() * sizeof(brv_cell));
    prep.cell_count = static_cast<int32_t>(cells.size());
    return true;
}

Prepared preparePolygon(brv_prep& prep, const brv_resolved& r, int32_t width, int32_t height,
                        const SharedCache& cache) {
    Points points;
    const int32_t count = flattenResolved(r, points);
    if (count < 1) {
        return Prepared::skipped;
    }
    for (int32_t i = 0; i < count; ++i) {
        points[i].x *= width;
        points[i].y *= height;
    }
    Bounds b;
    // A box without width or height has no area to fill, and a point that is not finite has no
    // box; either way there is nothing to draw, which is not a failure.
    if (!boundsOf(points.get(), count, b) || !(b.maxX > b.minX) || !(b.maxY > b.minY)) {
        return Prepared::skipped;
    }
    prep.polygon = true;
    const double spanX = b.maxX - b.minX;
    const double spanY = b.maxY - b.minY;
    // Fits the 1280 x 720 surface over the polygon's box in the same covering way as sourceFit. A
    // box of 640 x 200 at (100, 50) gives max(0.5, 0.278) = 0.5, box_x = 100 and box_y = 50 + (200
    // - 360) / 2 = -30. The full box is used, not the part inside the output, so the content does
    // not slide when the shape crosses an edge.
    prep.box_scale = std::max(spanX / 1280, spanY / 720);
    prep.box_x = b.minX + (spanX - 1280 * prep.box_scale) / 2;
    prep.box_y = b.minY + (spanY - 720 * prep.box_scale) / 2;
    const Span sx = pixelSpan(b.minX, b.maxX, 0, width);
    const Span sy = pixelSpan(b.minY, b.maxY, 0, height);
    if (sx.size < 1 || sy.size < 1) {
        return Prepared::skipped;
    }
    prep.silhouette_x = sx.from;
    prep.silhouette_y = sy.from;
    prep.silhouette_width = sx.size;
    prep.silhouette_height = sy.size;
    // The silhouette covers just the visible part of the box, so the points move to that part's
    // origin before they are rasterised. The crop follows from the points and the output size,
    // which shapeKey already holds.
    for (int32_t i = 0; i < count; ++i) {
        points[i].x -= sx.from;
        points[i].y -= sy.from;
    }
    const bool made =
        obtain(cache, shapeKey(silhouetteSeed, r, width, height), areaOf(sx.size, sy.size),
               [&](uint8_t* image) { rasterPolygon(points.get(), count, image, sx.size, sy.size, false); },
               prep.silhouette, prep.silhouette_cached);
    return made ? Prepared::drawn : Prepared::failed;
}

// The outline the effects follow, in output pixels: the inscribed ellipse of a four-cornered
// ellipse (a mesh does not bend it), else the flattened vertices.
int32_t effectOutline(const brv_resolved& r, int32_t width, int32_t height, Points& out) {
    const brv_layer& layer = *r.layer;
    if (layer.shape_kind == BRV_SHAPE_ELLIPSE && layer.vertex_count == 4) {
        const brv_homography hq = brv_h_unit_to_quad(cornersOf(r));
        out.reset(static_cast<brv_point*>(std::malloc(64 * sizeof(brv_point))));
        if (!out) {
            throw std::bad_alloc();
        }
        for (int k = 0; k < 64; ++k) {
            // 64 steps of pi / 32 make one full turn. k = 16 is a quarter turn and gives the unit
            // point (0.5, 1), the middle of the edge between corners 2 and 3; the homography then
            // carries the circle onto the layer.
            const double t = k * std::numbers::pi / 32;
            const brv_point p = brv_h_apply(hq, std::cos(t) * 0.5 + 0.5, std::sin(t) * 0.5 + 0.5);
            out[k] = brv_point{p.x * width, p.y * height};
        }
        return 64;
    }
    const int32_t count = flattenResolved(r, out);
    for (int32_t i = 0; i < count; ++i) {
        out[i].x *= width;
        out[i].y *= height;
    }
    return count;
}

// False when an effect image could not be made (the layer is then drawn without it).
bool prepareEffects(brv_prep& prep, const brv_resolved& r, int32_t width, int32_t height,
                    const SharedCache& cache) {
    Points outline;
    const int32_t count = effectOutline(r, width, height, outline);
    Bounds b;
    // No usable outline means no effects, but nothing has failed, so the result is true.
    if (count < 3 || !boundsOf(outline.get(), count, b)) {
        return true;
    }
    // Effect lengths are given for an output 1080 pixels high: at a height of 2160 they double.
    const double f = height / 1080.0;
    // One margin for all the effects: the largest reach, not the sum, and at least 2 pixels. It
    // has to follow the radii used below. At height 1080 a glow_radius of 30 gives 60 pixels,
    // which is the 15 of the dilation plus three times the blur's sigma of 15. Raising a radius
    // there without raising it here would cut the effect off at the crop.
    double m = 2;
    if (r.has_shadow) {
        m = std::max(2.0, (std::fabs(r.shadow_dx) + std::fabs(r.shadow_dy) + 2 * r.shadow_blur) * f);
    }
    if (r.has_glow) {
        m = std::max(m, r.glow_radius * height / 540);
    }
    if (r.has_bevel) {
        m = std::max(m, r.bevel_depth * height / 360);
    }
    if (r.has_stroke) {
        m = std::max(m, r.stroke_width * f);
    }
    const Span sx = pixelSpan(b.minX, b.maxX, m, width);
    const Span sy = pixelSpan(b.minY, b.maxY, m, height);
    if (sx.size < 1 || sy.size < 1) {
        return true;
    }
    const int32_t w = sx.size;
    const int32_t h = sy.size;
    const std::size_t area = areaOf(w, h);
    for (int32_t i = 0; i < count; ++i) {
        outline[i].x -= sx.from;
        outline[i].y -= sy.from;
    }
    std::vector<uint8_t> silhouette;
    // Rasterised at the first cache miss and reused by later ones, so a layer whose effect images
    // are all cached never draws it. The area is at least 1 here, so an empty vector can only mean
    // "not made yet".
    const auto outlineImage = [&]() -> const uint8_t* {
        if (silhouette.empty()) {
            silhouette.resize(area);
            rasterPolygon(outline.get(), count, silhouette.data(), w, h, false);
        }
        return silhouette.data();
    };
    KeyHasher base(shapeKey(effectSeed, r, width, height));
    hashEffects(base, r);
    const auto keyOf = [&base](uint32_t code) { return brv_hash(base.value(), &code, sizeof code); };
    bool whole = true;
    // The slot is counted after its image exists, so a failed effect leaves no hole and the next
    // one reuses the slot. At most two images go below and three above, which are the bounds
    // brv_prep_free uses; another effect needs more room in both places.
    const auto add = [&](brv_fx* slots, int32_t& slotCount, uint32_t code, uint32_t argb, auto make) {
        brv_fx& fx = slots[slotCount];
        if (!obtain(cache, keyOf(code), area, make, fx.image, fx.cached)) {
            whole = false;
            return;
        }
        fx.x = sx.from;
        fx.y = sy.from;
        fx.width = w;
        fx.height = h;
        fx.argb = argb;
        ++slotCount;
    };

    if (r.has_shadow) {
        add(prep.below, prep.below_count, shadowCode, r.shadow_argb, [&](uint8_t* image) {
            std::memcpy(image, outlineImage(), area);
            if (r.shadow_blur > 0) {
                // Half the blur length in output pixels is the sigma: a blur of 20 at height 1080
                // gives 10.
                blur8(image, w, h, r.shadow_blur * height / 2160);
            }
            shift8(image, w, h, nearestInt32(r.shadow_dx * f), nearestInt32(r.shadow_dy * f));
        });
    }
    if (r.has_glow && r.glow_radius > 0) {
        // Serves as both the dilation radius and the sigma: the shape is first grown, then
        // softened, so the glow still has strength outside the outline.
        const double radius = r.glow_radius * height / 2160;
        add(prep.below, prep.below_count, glowCode, r.glow_argb, [&](uint8_t* image) {
            std::memcpy(image, outlineImage(), area);
            dilate8(image, w, h, nearestInt32(radius));
            blur8(image, w, h, radius);
        });
    }
    if (r.has_bevel && r.bevel_depth > 0) {
        const int32_t d = nearestInt32(r.bevel_depth * f);
        const double sigma = r.bevel_depth * height / 2160;
        // Shared by highlight and bevel shadow, which differ only in the direction they shift it.
        // It is built when the first of them misses the cache.
        std::vector<uint8_t> band;
        const auto bevel = [&](int32_t direction) {
            // `direction` is captured by value because it is a parameter of the outer lambda and
            // is gone when the returned one runs. The rest refers to variables of prepareEffects,
            // which outlive the calls.
            return [&, direction](uint8_t* image) {
                if (band.empty()) {
                    band.resize(area);
                    ringInto(band.data(), outlineImage(), w, h, d);
                }
                std::memcpy(image, band.data(), area);
                shift8(image, w, h, direction * d, direction * d);
                blur8(image, w, h, sigma);
                // Multiplying by the silhouette keeps the bevel inside the shape. Adding 127
                // rounds to the nearest value, and 255 * 255 still gives 255.
                const uint8_t* inside = outlineImage();
                for (std::size_t i = 0; i < area; ++i) {
                    image[i] = static_cast<uint8_t>((image[i] * inside[i] + 127) / 255);
                }
            };
        };
        // -1 moves the band towards lower rows and columns, +1 towards higher ones, so the two
        // images fall on opposite sides of the shape.
        add(prep.above, prep.above_count, highlightCode, r.bevel_highlight, bevel(-1));
        add(prep.above, prep.above_count, bevelShadowCode, r.bevel_shadow, bevel(+1));
    }
    if (r.has_stroke && r.stroke_width > 0) {
        // The ring reaches this far to both sides of the outline, so it takes half the stroke
        // width: 4 at height 1080 gives 2. A thin stroke that would round to 0 is kept at 1 and
        // stays visible.
        const int32_t radius = std::max(nearestInt32(r.stroke_width * height / 2160), 1);
        add(prep.above, prep.above_count, strokeCode, r.stroke_argb,
            [&](uint8_t* image) { ringInto(image, outlineImage(), w, h, radius); });
    }
    return whole;
}

Prepared prepare(brv_prep& prep, const brv_resolved& r, const brv_sources* sources, int32_t width, int32_t height,
                 const SharedCache& cache) {
    const brv_layer* layer = r.layer;
    // These checks are what the later steps rely on for non-null vertices and a valid size. The
    // opacity test is negated so that NaN is skipped too.
    if (!layer || !r.visible || !(r.opacity > 0) || layer->vertex_count < 3 || !layer->vertices || !r.vertices ||
        r.paint.kind == BRV_PAINT_NONE || !sizeAllowed(width, height)) {
        return Prepared::skipped;
    }
    prep.opacity = std::min(r.opacity, 1.0);
    prep.luma = layer->luma_key;
    sourceFit(prep, r, sources);
    contentTransform(prep, r);
    prep.ellipse = layer->shape_kind == BRV_SHAPE_ELLIPSE;

    // Without its mask a layer would show what the mask hides: no mask, no layer.
    if (layer->has_mask && layer->mask_vertex_count >= 3 && layer->mask_vertices && !prepareMask(prep, *layer, cache)) {
        return Prepared::failed;
    }

    bool cells = (layer->shape_kind == BRV_SHAPE_QUAD || layer->shape_kind == BRV_SHAPE_ELLIPSE) &&
                 layer->vertex_count == 4;
    if (cells) {
        // Crossed or concave corners: a quad is drawn as its polygon, an ellipse not at all.
        const CornerPlacement placement = cornerPlacement(cornersOf(r));
        if (placement == CornerPlacement::none || (placement == CornerPlacement::polygon && prep.ellipse)) {
            return Prepared::skipped;
        }
        // A quad with crossed or concave corners leaves `cells` false here and continues in
        // preparePolygon.
        cells = placement == CornerPlacement::homography;
    }
    if (cells && !prepareCells(prep, r, width, height)) {
        return Prepared::failed;
    }
    if (!cells) {
        // On a skip or a failure, a mask made earlier stays in the record, so brv_prep_free is
        // still due after a layer that is not drawn.
        if (const Prepared shape = preparePolygon(prep, r, width, height, cache); shape != Prepared::drawn) {
            return shape;
        }
    }

    bool whole = true;
    // A text paint gets no effect images, whatever its effect flags say.
    if ((r.has_stroke || r.has_shadow || r.has_glow || r.has_bevel) && r.paint.kind != BRV_PAINT_TEXT) {
        whole = prepareEffects(prep, r, width, height, cache);
    }
    // Opacity and luma key have to act on the layer and its effect images together, which matters
    // only if there is at least one such image.
    prep.group = prep.below_count + prep.above_count >= 1 && (prep.opacity < 1 || prep.luma);
    return whole ? Prepared::drawn : Prepared::partly;
}

}  // namespace

// The rectangle must have width and height, as both are divisors. `quad` is in normalised output
// points, in the order (x0, y0), (x1, y0), (x1, y1), (x0, y1); another order would mirror or twist
// the content.
void cellSetup(brv_cell& cell, double x0, double y0, double x1, double y1, const brv_point quad[4], int32_t width,
               int32_t height) {
    brv_quad q;
    for (int k = 0; k < 4; ++k) {
        q.p[k] = brv_point{quad[k].x * width, quad[k].y * height};
    }
    const brv_homography hq = brv_h_unit_to_quad(q);
    // M = Hq * A, A taking the design rectangle onto the unit square.
    const double sx = 1 / (x1 - x0);
    const double sy = 1 / (y1 - y0);
    // For x from 640 to 1280, sx is 1 / 640 and the constant is -1, so 640 goes to 0 and 1280 to
    // 1.
    const double a[9] = {sx, 0, -x0 * sx, 0, sy, -y0 * sy, 0, 0, 1};
    brv_homography m;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            m.m[row * 3 + col] =
                hq.m[row * 3] * a[col] + hq.m[row * 3 + 1] * a[3 + col] + hq.m[row * 3 + 2] * a[6 + col];
        }
    }
    // A quad without area has no inverse; the zero matrix marks this, as in triangleSetup.
    if (!brv_h_invert(m, &cell.inverse)) {
        cell.inverse = brv_homography{};
    }
    const double u[4] = {x0, x1, x1, x0};
    const double v[4] = {y0, y0, y1, y1};
    for (int k = 0; k < 4; ++k) {
        cell.dst[k] = q.p[k];
        cell.src[k] = brv_point{u[k], v[k]};
        // The homography's denominator at the corner, needed to interpolate with perspective.
        // Where the quad is a parallelogram the four values are equal.
        cell.w[k] = m.m[6] * u[k] + m.m[7] * v[k] + m.m[8];
        cell.outline[k] = 1;
    }
    cellBounds(cell, q.p, width, height);
}

// Moves the image in place; pixels that come from outside become 0. With dx = 2, column 5 takes
// the old column 3, and columns 0 and 1 are cleared.
void shift8(uint8_t* image, int32_t w, int32_t h, int32_t dx, int32_t dy) {
    // 64 bits, because the saturated shifts can be as large as an int32_t holds and y - sy would
    // overflow.
    const int64_t sx = dx;
    const int64_t sy = dy;
    const std::size_t stride = static_cast<std::size_t>(w);
    if (sx <= -w || sx >= w || sy <= -h || sy >= h) {
        std::memset(image, 0, areaOf(w, h));
        return;
    }
    // Reading from a copy keeps the result independent of the direction; in place, a pixel could
    // be overwritten before it is read.
    std::vector<uint8_t> copy(image, image + areaOf(w, h));
    for (int64_t y = 0; y < h; ++y) {
        uint8_t* row = image + stride * static_cast<std::size_t>(y);
        const int64_t from = y - sy;
        if (from < 0 || from >= h) {
            std::memset(row, 0, stride);
            continue;
        }
        const uint8_t* source = copy.data() + stride * static_cast<std::size_t>(from);
        for (int64_t x = 0; x < w; ++x) {
            const int64_t fx = x - sx;
            row[x] = fx >= 0 && fx < w ? source[fx] : 0;
        }
    }
}

void* SharedCache::get(uint64_t key, uint64_t* size) const {
    // A null lock means that the caller has the cache to itself. The mutex is held for this one
    // call and not while obtain makes an image, so two threads may make the same image at once
    // without waiting for each other.
    const auto hold = lock ? std::unique_lock(*lock) : std::unique_lock<std::mutex>();
    return brv_cache_get(cache, key, size);
}

void* SharedCache::put(uint64_t key, void* data, uint64_t size, bool* stored) const {
    const auto hold = lock ? std::unique_lock(*lock) : std::unique_lock<std::mutex>();
    return brv_cache_put(cache, key, data, size, stored);
}

Prepared prepareShared(brv_prep* prep, const brv_resolved* layer, const brv_sources* sources, int32_t width,
                       int32_t height, const SharedCache& cache) {
    // Clearing comes first, so that brv_prep_free finds nulls and zero counts wherever preparation
    // stops. Old contents are not freed: a record in use must go through brv_prep_free before it
    // is prepared again.
    std::memset(static_cast<void*>(prep), 0, sizeof *prep);
    if (!layer) {
        return Prepared::skipped;
    }
    prep->resolved = layer;
    return guarded(Prepared::failed, [&] { return prepare(*prep, *layer, sources, width, height, cache); });
}

}  // namespace brv

extern "C" {

bool brv_prepare(brv_prep* prep, const brv_resolved* layer, const brv_sources* sources, int32_t width,
                 int32_t height, brv_cache* cache) {
    // Returns before the record is touched, so after a refused size it holds whatever it held
    // before.
    if (!prep || !brv::withinLimits(width, height, "saída")) {
        return false;
    }
    return brv::drawable(brv::prepareShared(prep, layer, sources, width, height, brv::SharedCache{cache, nullptr}));
}

void brv_prep_free(brv_prep* prep) {
    if (!prep) {
        return;
    }
    // Images kept by the cache belong to the cache; freeing them here would leave it with dangling
    // pointers.
    if (!prep->mask_cached) {
        std::free(prep->mask);
    }
    if (!prep->silhouette_cached) {
        std::free(prep->silhouette);
    }
    std::free(prep->cells);
    for (int32_t i = 0; i < prep->below_count && i < 2; ++i) {
        if (!prep->below[i].cached) {
            std::free(prep->below[i].image);
        }
    }
    for (int32_t i = 0; i < prep->above_count && i < 3; ++i) {
        if (!prep->above[i].cached) {
            std::free(prep->above[i].image);
        }
    }
    // The layer pointer is kept across the clearing, as the record does not own it. With the rest
    // zeroed, a second call frees nothing.
    const brv_resolved* resolved = prep->resolved;
    std::memset(static_cast<void*>(prep), 0, sizeof *prep);
    prep->resolved = resolved;
}

}  // extern "C"
