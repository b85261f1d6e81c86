// The render cache's life cycle and the named-source table: the pixel size (and, for the CPU
// path, a copy of the pixels) of every media key an engine draws.
#include "brv_cache.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint64_t defaultBudget = 96ULL * 1024 * 1024;

char* copyText(const char* text) {
    const std::size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy) {
        std::memcpy(copy, text, size);
    }
    return copy;
}

brv_source* findSource(brv_sources* table, const char* key) {
    for (int32_t i = 0; i < table->count; ++i) {
        if (std::strcmp(table->entries[i].key, key) == 0) {
            return &table->entries[i];
        }
    }
    return nullptr;
}

// A new entry with a copy of the key, or NULL when memory runs out (the table stays as it was).
brv_source* appendSource(brv_sources* table, const char* key) {
    char* keyCopy = copyText(key);
    if (!keyCopy) {
        return nullptr;
    }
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

int32_t brv_sources_set(brv_sources* table, const char* key, const uint8_t* rgba, int32_t width, int32_t height,
                        int32_t stride) {
    if (!table || !key || !rgba || width < 1 || height < 1) {
        return -1;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    if (static_cast<std::size_t>(height) > SIZE_MAX / rowBytes) {
        return -2;
    }
    brv_source* source = findSource(table, key);
    if (!source && !(source = appendSource(table, key))) {
        return -2;
    }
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

int32_t brv_sources_declare(brv_sources* table, const char* key, int32_t width, int32_t height) {
    if (!table || !key || width < 1 || height < 1) {
        return -1;
    }
    brv_source* source = findSource(table, key);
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
