#pragma once

#include "brivon_engine.h"

#include <mutex>

namespace brv {

// The render cache as preparation reaches it; with a lock, several threads may prepare layers of
// one frame at once (the images are made outside the lock).
struct SharedCache {
    brv_cache* cache;
    std::mutex* lock;
    void* get(uint64_t key, uint64_t* size) const;
    void* put(uint64_t key, void* data, uint64_t size, bool* stored) const;
};

// What became of one layer's preparation.
enum class Prepared {
    drawn,    // the record is ready
    skipped,  // nothing to draw: hidden, transparent, without paint or shape, or off the output
    partly,   // the record is ready, but an effect image could not be made: drawn without it
    failed,   // left out: its mask, shape or cells could not be made
};

inline bool drawable(Prepared outcome) {
    return outcome == Prepared::drawn || outcome == Prepared::partly;
}

// brv_prepare with the cache reached through `cache`; a record that is not drawable is freed with
// brv_prep_free before its slot is used again.
Prepared prepareShared(brv_prep* prep, const brv_resolved* layer, const brv_sources* sources, int32_t width,
                   int32_t height, const SharedCache& cache);

// A cell showing the design rectangle (x0, y0)-(x1, y1) on the quad given in normalised output
// points, for a width x height output.
void cellSetup(brv_cell& cell, double x0, double y0, double x1, double y1, const brv_point quad[4], int32_t width,
               int32_t height);

// Moves the image content by (dx, dy) in place; uncovered pixels become 0.
void shift8(uint8_t* image, int32_t w, int32_t h, int32_t dx, int32_t dy);

}  // namespace brv
