// The render cache (8-bit images kept from frame to frame under a byte budget, keyed by content
// hashes) and the named-source table: the pixel size (and, for the CPU path, a copy of the
// pixels) of every media key an engine draws.
#include "brv_cache.h"
#include "brv_size.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint64_t defaultBudget = 96ULL * 1024 * 1024;
constexpr uint64_t fnvBasis = 0xcbf29ce484222325ULL;
constexpr uint64_t fnvPrime = 0x100000001b3ULL;

// Linear search. The pointer holds only until the next eviction or growth, since both move
// entries.
brv_cache_entry* entryOf(brv_cache* cache, uint64_t key) {
    for (int32_t i = 0; i < cache->count; ++i) {
        if (cache->entries[i].key == key) {
            return &cache->entries[i];
        }
    }
    return nullptr;
}

// Finds an entry by its buffer address rather than its key, for callers that only have the pixels.
// A null cache or buffer counts as not held.
brv_cache_entry* entryHolding(brv_cache* cache, const void* data) {
    if (!cache || !data) {
        return nullptr;
    }
    for (int32_t i = 0; i < cache->count; ++i) {
        if (cache->entries[i].data == data) {
            return &cache->entries[i];
        }
    }
    return nullptr;
}

// The least recently used entry not used in the current frame (the first in array order among
// equals); false when every entry was used in this frame.
bool evictOne(brv_cache* cache) {
    // The frame counter starts at 0, so nothing can be evicted before the first
    // brv_cache_begin_frame.
    int32_t victim = -1;
    for (int32_t i = 0; i < cache->count; ++i) {
        const uint64_t used = cache->entries[i].last_used;
        if (used < cache->frame && (victim < 0 || used < cache->entries[victim].last_used)) {
            victim = i;
        }
    }
    if (victim < 0) {
        return false;
    }
    std::free(cache->entries[victim].data);
    cache->used -= cache->entries[victim].size;
    // The last entry fills the hole, which keeps the array dense but changes its order.
    cache->entries[victim] = cache->entries[--cache->count];
    return true;
}

char* copyText(const char* text) {
    const std::size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy) {
        std::memcpy(copy, text, size);
    }
    return copy;
}

// A new entry with a copy of the key, or NULL when memory runs out (the table stays as it was).
brv_source* appendSource(brv_sources* table, const char* key) {
    // The key is copied before the table grows, so a failure at either step leaves count and
    // entries as they were.
    char* keyCopy = copyText(key);
    if (!keyCopy) {
        return nullptr;
    }
    // Growing may move the entries, so a brv_source pointer taken earlier is stale afterwards; the
    // key texts and pixels stay where they are.
    auto* grown = static_cast<brv_source*>(
        std::realloc(table->entries, (static_cast<std::size_t>(table->count) + 1) * sizeof(brv_source)));
    if (!grown) {
        std::free(keyCopy);
        return nullptr;
    }
    table->entries = grown;
    brv_source* source = &grown[table->count++];
    *source = brv_source{keyCopy, nullptr, 0, 0};
    return source;
}

}  // namespace

extern "C" {

// A budget of 0 asks for the default. calloc leaves the entry array null and every counter at 0,
// and brv_cache_put allocates the array on first use.
brv_cache* brv_cache_create(uint64_t budget) {
    auto* cache = static_cast<brv_cache*>(std::calloc(1, sizeof(brv_cache)));
    if (cache) {
        cache->budget = budget == 0 ? defaultBudget : budget;
    }
    return cache;
}

void brv_cache_free(brv_cache* cache) {
    if (!cache) {
        return;
    }
    for (int32_t i = 0; i < cache->count; ++i) {
        std::free(cache->entries[i].data);
    }
    std::free(cache->entries);
    std::free(cache);
}

void brv_cache_begin_frame(brv_cache* cache) {
    if (cache) {
        ++cache->frame;
    }
}

// A hit stamps the entry with the current frame, so the returned buffer cannot be evicted until a
// later frame begins. The cache keeps ownership, and a miss leaves size untouched.
void* brv_cache_get(brv_cache* cache, uint64_t key, uint64_t* size) {
    if (!cache) {
        return nullptr;
    }
    brv_cache_entry* entry = entryOf(cache, key);
    if (!entry) {
        return nullptr;
    }
    entry->last_used = cache->frame;
    if (size) {
        *size = entry->size;
    }
    return entry->data;
}

// Offers a malloc'd buffer to the cache and returns the one to use from then on. With stored true
// the cache owns the returned buffer; with stored false the caller still owns its own and must
// free it.
void* brv_cache_put(brv_cache* cache, uint64_t key, void* buffer, uint64_t size, bool* stored) {
    bool dummy = false;
    bool& isStored = stored ? *stored : dummy;
    isStored = false;
    if (!cache) {
        return buffer;
    }
    if (brv_cache_entry* entry = entryOf(cache, key)) {
        // The key is already held, so the older buffer wins and the new one is freed here; the
        // caller must go on with the returned pointer.
        if (entry->data != buffer) {
            std::free(buffer);
        }
        entry->last_used = cache->frame;
        isStored = true;
        return entry->data;
    }
    if (!buffer || size > cache->budget) {
        return buffer;
    }
    // Written as a subtraction because used never exceeds budget, while used + size could wrap.
    // With budget 100, used 70 and size 40, 40 > 30 evicts; once an entry of 20 is gone, 40 fits
    // in 50. Entries evicted before a failure stay evicted.
    while (size > cache->budget - cache->used) {
        if (!evictOne(cache)) {
            return buffer;
        }
    }
    if (cache->count == cache->capacity) {
        if (cache->capacity > INT32_MAX / 2) {
            return buffer;
        }
        const int32_t capacity = cache->capacity == 0 ? 32 : cache->capacity * 2;
        auto* grown = static_cast<brv_cache_entry*>(
            std::realloc(cache->entries, static_cast<std::size_t>(capacity) * sizeof(brv_cache_entry)));
        if (!grown) {
            return buffer;
        }
        cache->entries = grown;
        cache->capacity = capacity;
    }
    // The content hash is left unset; cachedImageHash fills it in on first request.
    cache->entries[cache->count++] = brv_cache_entry{key, buffer, size, cache->frame, 0, false};
    cache->used += size;
    isStored = true;
    return buffer;
}

uint64_t brv_hash(uint64_t seed, const void* bytes, size_t length) {
    // Passing one call's result as the next seed continues the hash over several pieces, except
    // that a result of 0 would start again from the basis.
    uint64_t h = seed == 0 ? fnvBasis : seed;
    const auto* p = static_cast<const uint8_t*>(bytes);
    if (!p) {
        return h;
    }
    for (size_t i = 0; i < length; ++i) {
        h = (h ^ p[i]) * fnvPrime;
    }
    return h;
}

// Copies the pixels into a tightly packed buffer owned by the table. Returns -1 for refused
// arguments and -2 when memory runs out.
int32_t brv_sources_set(brv_sources* table, const char* key, const uint8_t* rgba, int32_t width, int32_t height,
                        int32_t stride) {
    if (!table || !key || !rgba || width < 1 || height < 1 || !brv::withinLimits(width, height, "fonte", key)) {
        return -1;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    if (static_cast<std::size_t>(height) > SIZE_MAX / rowBytes) {
        return -2;
    }
    brv_source* source = brv::findSource(table, key);
    if (!source && !(source = appendSource(table, key))) {
        return -2;
    }
    // An unchanged size reuses the buffer, so a video source does not allocate for every frame. If
    // the new allocation fails, the entry stays with its size and no pixels, just as a declared
    // source does.
    if (!source->pixels || source->width != width || source->height != height) {
        std::free(source->pixels);
        source->pixels = static_cast<uint8_t*>(std::malloc(rowBytes * static_cast<std::size_t>(height)));
        source->width = width;
        source->height = height;
        if (!source->pixels) {
            return -2;
        }
    }
    for (int32_t y = 0; y < height; ++y) {
        std::memcpy(source->pixels + rowBytes * static_cast<std::size_t>(y),
                    rgba + static_cast<std::ptrdiff_t>(y) * stride, rowBytes);
    }
    return 0;
}

// Records only the size. Pixels from an earlier brv_sources_set survive when the size is the same
// and are dropped when it differs, because they would no longer match it.
int32_t brv_sources_declare(brv_sources* table, const char* key, int32_t width, int32_t height) {
    if (!table || !key || width < 1 || height < 1 || !brv::withinLimits(width, height, "fonte", key)) {
        return -1;
    }
    brv_source* source = brv::findSource(table, key);
    if (!source) {
        if (!(source = appendSource(table, key))) {
            return -2;
        }
    } else if (source->pixels && (source->width != width || source->height != height)) {
        std::free(source->pixels);
        source->pixels = nullptr;
    }
    source->width = width;
    source->height = height;
    return 0;
}

// The table struct itself belongs to the caller and is left empty.
void brv_sources_free(brv_sources* table) {
    if (!table) {
        return;
    }
    for (int32_t i = 0; i < table->count; ++i) {
        std::free(table->entries[i].key);
        std::free(table->entries[i].pixels);
    }
    std::free(table->entries);
    table->entries = nullptr;
    table->count = 0;
}

}  // extern "C"

namespace brv {

brv_source* findSource(const brv_sources* table, const char* key) {
    for (int32_t i = 0; i < table->count; ++i) {
        if (std::strcmp(table->entries[i].key, key) == 0) {
            return &table->entries[i];
        }
    }
    return nullptr;
}

uint64_t imageHash(const uint8_t* pixels, std::size_t size) {
    // Mixing in the size tells apart images whose bytes alone would hash alike. Null pixels give
    // this starting value.
    uint64_t h = fnvBasis ^ static_cast<uint64_t>(size);
    if (!pixels) {
        return h;
    }
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        // memcpy reads the word without needing aligned pixels. An 11-byte image takes one such
        // step and then three single-byte ones.
        std::memcpy(&word, pixels + i, 8);
        h = (h ^ word) * fnvPrime;
    }
    for (; i < size; ++i) {
        h = (h ^ pixels[i]) * fnvPrime;
    }
    return h;
}

uint64_t cachedImageHash(brv_cache* cache, const uint8_t* pixels, std::size_t size) {
    brv_cache_entry* entry = entryHolding(cache, pixels);
    // A different size means the caller looks at only part of the buffer, so the remembered hash
    // does not apply and nothing is stored.
    if (!entry || entry->size != size) {
        return imageHash(pixels, size);
    }
    if (!entry->hashed) {
        entry->content_hash = imageHash(pixels, size);
        entry->hashed = true;
    }
    return entry->content_hash;
}

void cacheTouch(brv_cache* cache, const void* data) {
    if (brv_cache_entry* entry = entryHolding(cache, data)) {
        entry->last_used = cache->frame;
    }
}

}  // namespace brv
