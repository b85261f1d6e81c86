#pragma once

#include "brivon_engine.h"

#include <cstdint>

// The render cache keeps 8-bit images from frame to frame under a byte budget; entries hold
// malloc'd buffers that the cache frees when it evicts them or is freed.
struct brv_cache_entry {
    uint64_t key;
    void* data;
    uint64_t size;
    uint64_t last_used;
};

struct brv_cache {
    brv_cache_entry* entries;
    int32_t count;
    int32_t capacity;
    uint64_t used;
    uint64_t budget;
    uint64_t frame;
};
