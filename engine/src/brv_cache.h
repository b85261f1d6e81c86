#pragma once

#include "brivon_engine.h"

#include <cstddef>
#include <cstdint>

// The render cache keeps 8-bit images from frame to frame under a byte budget; entries hold
// malloc'd buffers that the cache frees when it evicts them or is freed. A stored buffer never
// changes, so its content hash is worked out once, on first request.
struct brv_cache_entry {
    uint64_t key;
    void* data;
    uint64_t size;
    uint64_t last_used;
    uint64_t content_hash;
    bool hashed;
};

struct brv_cache {
    brv_cache_entry* entries;
    int32_t count;
    int32_t capacity;
    uint64_t used;
    uint64_t budget;
    uint64_t frame;
};

namespace brv {

// The source named key in the table, or NULL.
brv_source* findSource(const brv_sources* table, const char* key);

// 64-bit FNV-1a over every byte of an image, eight bytes a step, started from the offset basis
// XOR the byte count.
uint64_t imageHash(const uint8_t* pixels, std::size_t size);

// imageHash of a buffer, remembered in its entry when the cache holds it.
uint64_t cachedImageHash(brv_cache* cache, const uint8_t* pixels, std::size_t size);

// Stamps the entry holding this buffer with the current frame, so that the frame cannot evict
// it (a no-op for a buffer the cache does not hold).
void cacheTouch(brv_cache* cache, const void* data);

}  // namespace brv
