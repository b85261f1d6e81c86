// The GPU draw list: the prepared layers of one frame re-expressed as flat commands, vertices
// (five floats each) and 8-bit images with content hashes, in drawing order. It draws nothing.
#include "brivon_engine.h"
#include "brv_cache.h"
#include "brv_guard.h"
#include "brv_size.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace brv {
namespace {

constexpr int32_t floatsPerVertex = 5;

// Room for `more` elements after `count`: 64 the first time, then doubling. False (the array
// as it was) when that cannot be had.
template <class T>
bool reserve(T*& array, int32_t count, int32_t& capacity, int64_t more, std::size_t elementSize) {
    const int64_t needed = static_cast<int64_t>(count) + more;
    if (needed <= capacity) {
        return true;
    }
    // Counts and capacities are 32-bit, so a larger array could not be described.
    if (needed > INT32_MAX) {
        return false;
    }
    // From empty, a need of 200 goes 64, 128, 256. The last doubling can pass INT32_MAX, hence the
    // cap below.
    int64_t grown = capacity == 0 ? 64 : capacity;
    while (grown < needed) {
        grown *= 2;
    }
    grown = std::min<int64_t>(grown, INT32_MAX);
    auto* bigger = static_cast<T*>(std::realloc(array, static_cast<std::size_t>(grown) * elementSize));
    if (!bigger) {
        return false;
    }
    array = bigger;
    capacity = static_cast<int32_t>(grown);
    return true;
}

// Frees the preparation records and empties the lists; their arrays stay for the next build.
void clear(brv_draw_builder& b) {
    // The images in the list may point into these records, so the counts drop to zero in the same
    // call.
    for (int32_t i = 0; i < b.prep_count; ++i) {
        brv_prep_free(&b.preps[i]);
    }
    std::free(b.preps);
    b.preps = nullptr;
    b.prep_count = 0;
    b.cmd_count = b.vertex_count = b.image_count = 0;
}

// The list holds bare pointers into the builder's arrays, which move when they grow, so it is
// rebuilt after the last layer has gone in and after every clear that hands a list out.
void publish(brv_draw_builder& b) {
    b.list = brv_draw_list{b.cmds, b.cmd_count, b.vertices, b.vertex_count, b.images, b.image_count};
}

// roomFor must have reserved the slot: there is no capacity check here. Since nothing grows while
// a layer is added, the returned reference stays valid across later calls.
brv_draw_cmd& newCommand(brv_draw_builder& b, int32_t kind, float opacity, bool luma) {
    brv_draw_cmd& cmd = b.cmds[b.cmd_count++];
    std::memset(static_cast<void*>(&cmd), 0, sizeof cmd);
    cmd.kind = kind;
    // -1 stands for no image, because 0 is a valid index.
    cmd.image = -1;
    cmd.clip = -1;
    cmd.opacity = opacity;
    cmd.luma = luma ? 1 : 0;
    return cmd;
}

// Describes an image of one byte per pixel with no row padding. The pixels are borrowed, not
// copied, which is why the preparation records are kept until the next clear. A cached image
// reuses the hash remembered in its entry.
int32_t newImage(brv_draw_builder& b, brv_cache* cache, const uint8_t* pixels, int32_t width, int32_t height,
                 bool cached) {
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    b.images[b.image_count] =
        brv_mask_ref{pixels, width, height, cached ? cachedImageHash(cache, pixels, size) : imageHash(pixels, size)};
    return b.image_count++;
}

// Writes the output position, then the matching design position, then w. The vertex with index 3
// starts at float 15.
void addVertex(brv_draw_builder& b, brv_point at, brv_point design, double w) {
    float* v = b.vertices + static_cast<std::size_t>(b.vertex_count++) * floatsPerVertex;
    v[0] = static_cast<float>(at.x);
    v[1] = static_cast<float>(at.y);
    v[2] = static_cast<float>(design.x);
    v[3] = static_cast<float>(design.y);
    v[4] = static_cast<float>(w);
}

void addFx(brv_draw_builder& b, brv_cache* cache, const brv_fx& fx, bool luma, float opacity) {
    brv_draw_cmd& cmd = newCommand(b, BRV_CMD_EFFECT, opacity, luma);
    cmd.argb = fx.argb;
    cmd.image = newImage(b, cache, fx.image, fx.width, fx.height, fx.cached);
    cmd.fx_x = static_cast<float>(fx.x);
    cmd.fx_y = static_cast<float>(fx.y);
}

// Room for every command, vertex and image of a layer, so that a layer goes in whole or not at all.
bool roomFor(brv_draw_builder& b, const brv_prep& p) {
    const int64_t effects = p.below_count + p.above_count;
    // One command for the layer itself and two for the group's begin and end: one effect below and
    // two above in a group need 3 + 1 + 2 = 6.
    const int64_t commands = effects + 1 + (p.group ? 2 : 0);
    const int64_t images = effects + (p.mask ? 1 : 0) + (p.silhouette ? 1 : 0);
    const int64_t vertices = p.polygon ? 4 : 4 * static_cast<int64_t>(p.cell_count);
    // If a later array cannot grow, the earlier ones keep their larger capacity, but no count has
    // changed, so the list is unaffected.
    return reserve(b.cmds, b.cmd_count, b.cmd_capacity, commands, sizeof(brv_draw_cmd)) &&
           reserve(b.images, b.image_count, b.image_capacity, images, sizeof(brv_mask_ref)) &&
           reserve(b.vertices, b.vertex_count, b.vertex_capacity, vertices, sizeof(float) * floatsPerVertex);
}

void addLayer(brv_draw_builder& b, brv_cache* cache, const brv_prep& p) {
    // In a group the opacity and luma belong to the begin command and the members are drawn plain.
    // Applying 0.5 in both places would leave 0.25.
    const float opacity = p.group ? 1.0f : static_cast<float>(p.opacity);
    const bool luma = p.group ? false : p.luma;
    if (p.group) {
        newCommand(b, BRV_CMD_GROUP_BEGIN, static_cast<float>(p.opacity), p.luma);
    }
    for (int32_t i = 0; i < p.below_count; ++i) {
        addFx(b, cache, p.below[i], luma, opacity);
    }
    brv_draw_cmd& cmd = newCommand(b, BRV_CMD_LAYER, opacity, luma);
    // Borrowed from the sources table. Key texts are allocated on their own, so the pointer
    // survives growth of the table, though not brv_sources_free.
    cmd.key = p.solid || !p.source ? nullptr : p.source->key;
    cmd.argb = p.argb;
    for (int k = 0; k < 6; ++k) {
        cmd.inv_content[k] = static_cast<float>(p.inv_content[k]);
    }
    cmd.cover_scale = static_cast<float>(p.cover_scale);
    cmd.cover_x = static_cast<float>(p.cover_x);
    cmd.cover_y = static_cast<float>(p.cover_y);
    if (p.mask) {
        // Masks are always described at the full 1280x720 design size.
        cmd.image = newImage(b, cache, p.mask, 1280, 720, p.mask_cached);
    }
    cmd.ellipse = p.ellipse ? 1 : 0;
    cmd.first_vertex = b.vertex_count;
    // A polygon layer is one quad over the whole design area, cut to shape by the silhouette. A
    // box at (100, 50) with scale 0.5 reaches from there to (740, 410).
    if (p.polygon) {
        const double x = p.box_x, y = p.box_y, s = p.box_scale;
        addVertex(b, {x, y}, {0, 0}, 1);
        addVertex(b, {x + 1280 * s, y}, {1280, 0}, 1);
        addVertex(b, {x + 1280 * s, y + 720 * s}, {1280, 720}, 1);
        addVertex(b, {x, y + 720 * s}, {0, 720}, 1);
        if (p.silhouette) {
            cmd.clip = newImage(b, cache, p.silhouette, p.silhouette_width, p.silhouette_height, p.silhouette_cached);
            cmd.clip_x = static_cast<float>(p.silhouette_x);
            cmd.clip_y = static_cast<float>(p.silhouette_y);
        }
    } else {
        // Other layers are a mesh with four vertices for each cell and no sharing between
        // neighbours, so three cells give a vertex_count of 12.
        for (int32_t c = 0; c < p.cell_count; ++c) {
            const brv_cell& cell = p.cells[c];
            for (int k = 0; k < 4; ++k) {
                addVertex(b, cell.dst[k], cell.src[k], cell.w[k]);
            }
        }
    }
    cmd.vertex_count = b.vertex_count - cmd.first_vertex;
    for (int32_t i = 0; i < p.above_count; ++i) {
        addFx(b, cache, p.above[i], luma, opacity);
    }
    if (p.group) {
        newCommand(b, BRV_CMD_GROUP_END, 1.0f, false);
    }
}

}  // namespace
}  // namespace brv

extern "C" {

// Replaces the previous list, whose pointers end here even when the size is refused. The result
// belongs to the builder and is null only for a null builder.
const brv_draw_list* brv_draw_build(brv_draw_builder* builder, const brv_resolved* layers, int32_t count,
                                    const brv_sources* sources, int32_t width, int32_t height, brv_cache* cache) {
    if (!builder) {
        return nullptr;
    }
    brv_draw_builder& b = *builder;
    brv::clear(b);
    if (!brv::withinLimits(width, height, "saída")) {
        brv::publish(b);
        return &b.list;
    }
    const int32_t layerCount = layers ? std::max(count, 0) : 0;
    // At least one record is requested, so a null result means that memory ran out; the loop is
    // then skipped and the list comes out empty.
    b.preps = static_cast<brv_prep*>(std::calloc(static_cast<std::size_t>(std::max(layerCount, 1)), sizeof(brv_prep)));
    for (int32_t i = 0; b.preps && i < layerCount; ++i) {
        brv_prep& prep = b.preps[b.prep_count];
        if (!brv_prepare(&prep, &layers[i], sources, width, height, cache) || !brv::roomFor(b, prep)) {
            brv_prep_free(&prep);  // the slot is prepared afresh for the next layer
            continue;
        }
        // Counted only once the layer is sure to go in, so clear frees exactly the records in use.
        ++b.prep_count;
        brv::addLayer(b, cache, prep);
    }
    brv::publish(b);
    return &b.list;
}

// Drops the list's contents but keeps the command, vertex and image arrays for reuse.
void brv_draw_builder_reset(brv_draw_builder* builder) {
    if (!builder) {
        return;
    }
    brv::clear(*builder);
    brv::publish(*builder);
}

void brv_draw_builder_free(brv_draw_builder* builder) {
    if (!builder) {
        return;
    }
    brv::clear(*builder);
    std::free(builder->cmds);
    std::free(builder->vertices);
    std::free(builder->images);
    // Zeroing leaves a valid empty builder, so another free or build can follow.
    std::memset(static_cast<void*>(builder), 0, sizeof *builder);
}

}  // extern "C"
