/*
 * Checks the render cache, the hash behind its keys and the conversion between RGBA and YUV 4:2:0.
 * The cache tests follow who owns a buffer after it is offered: a stored one belongs to the cache,
 * a refused one goes back to the caller. They also move through frames by hand, because eviction
 * depends on the frame in which an entry was last used. The conversion test works on tiny pictures
 * whose values can be compared one by one.
 */
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace brv_test;

namespace {

// The memory comes from malloc because a refused buffer is released with free. The size must be
// above zero.
void* buffer(uint64_t size, uint8_t fill) {
    void* p = std::malloc(size);
    std::memset(p, fill, size);
    return p;
}

// Offers a new buffer under key; true when the cache kept it.
bool offer(brv_cache* cache, uint64_t key, uint64_t size) {
    bool stored = false;
    void* given = buffer(size, static_cast<uint8_t>(key));
    void* used = brv_cache_put(cache, key, given, size, &stored);
    // A refused buffer is handed back and still belongs to the caller, so it is freed here.
    if (!stored) {
        std::free(used);
    }
    return stored;
}

}  // namespace

TEST(RenderCache, HashesChainThroughTheSeed) {
    // Seed 0 stands for the FNV-1a starting value, which is what hashing nothing returns. Any
    // other seed is the state to go on from, so 42 comes back unchanged.
    EXPECT_EQ(brv_hash(0, nullptr, 0), 0xcbf29ce484222325ULL);
    EXPECT_EQ(brv_hash(42, "", 0), 42u);
    const char text[] = "mask and feather";
    const uint64_t whole = brv_hash(0, text, sizeof text);
    // Hashing the first 5 bytes and passing the result on as the seed for the rest must equal one
    // pass. A key can thus be built up piece by piece.
    EXPECT_EQ(brv_hash(brv_hash(0, text, 5), text + 5, sizeof text - 5), whole);
    EXPECT_EQ(brv_hash(0, "a", 1), 0xaf63dc4c8601ec8cULL);  // FNV-1a of "a"
}

TEST(RenderCache, APresentKeyKeepsItsBufferAndTooLargeABufferStaysWithTheCaller) {
    Cache cache(brv_cache_create(100));
    bool stored = false;
    void* first = buffer(40, 1);
    EXPECT_EQ(brv_cache_put(cache.get(), 7, first, 40, &stored), first);
    EXPECT_TRUE(stored);
    void* second = buffer(40, 2);
    // The second pointer must not be used after this call; the returned one replaces it.
    EXPECT_EQ(brv_cache_put(cache.get(), 7, second, 40, &stored), first) << "the new buffer is freed";
    EXPECT_TRUE(stored);
    uint64_t size = 0;
    EXPECT_EQ(brv_cache_get(cache.get(), 7, &size), first);
    EXPECT_EQ(size, 40u);
    EXPECT_EQ(brv_cache_get(cache.get(), 8, &size), nullptr);

    Cache empty(brv_cache_create(100));
    void* big = buffer(101, 3);
    // 101 bytes exceed the whole limit of 100, so even an empty cache refuses them.
    EXPECT_EQ(brv_cache_put(empty.get(), 1, big, 101, &stored), big);
    EXPECT_FALSE(stored);
    std::free(big);

    void* loose = buffer(8, 4);
    // Without a cache, put behaves as a refusal and get as a miss, so callers need no separate
    // path.
    EXPECT_EQ(brv_cache_put(nullptr, 1, loose, 8, &stored), loose);
    EXPECT_FALSE(stored);
    std::free(loose);
    EXPECT_EQ(brv_cache_get(nullptr, 1, nullptr), nullptr);
}

TEST(RenderCache, NothingUsedInTheCurrentFrameIsEvicted) {
    Cache cache(brv_cache_create(100));
    ASSERT_TRUE(offer(cache.get(), 1, 60));
    // Both entries would take 120 of 100 bytes, and the first can't go until a new frame begins.
    EXPECT_FALSE(offer(cache.get(), 2, 60)) << "the only entry was used in this frame";
    brv_cache_begin_frame(cache.get());
    EXPECT_TRUE(offer(cache.get(), 2, 60));
    EXPECT_EQ(brv_cache_get(cache.get(), 1, nullptr), nullptr);
    EXPECT_NE(brv_cache_get(cache.get(), 2, nullptr), nullptr);
}

TEST(RenderCache, EvictsTheLeastRecentlyUsedAndAmongEqualsTheEarliest) {
    Cache cache(brv_cache_create(100));
    ASSERT_TRUE(offer(cache.get(), 1, 30));
    ASSERT_TRUE(offer(cache.get(), 2, 30));
    ASSERT_TRUE(offer(cache.get(), 3, 30));
    brv_cache_begin_frame(cache.get());
    brv_cache_get(cache.get(), 1, nullptr);  // 1 is used again; 2 and 3 are older, 2 first
    brv_cache_begin_frame(cache.get());
    ASSERT_TRUE(offer(cache.get(), 4, 30));
    // The three entries hold 90 bytes, so 30 more need one eviction. Entries 2 and 3 were last
    // used in the same frame, and 2 was stored first.
    EXPECT_EQ(brv_cache_get(cache.get(), 2, nullptr), nullptr);
    EXPECT_NE(brv_cache_get(cache.get(), 3, nullptr), nullptr);
    brv_cache_begin_frame(cache.get());
    // Entries of 30 bytes each fill 90. Dropping one leaves 60, and 60 + 60 is still too much;
    // dropping two leaves room for a total of 90.
    ASSERT_TRUE(offer(cache.get(), 5, 60));  // makes room by dropping two entries
    EXPECT_NE(brv_cache_get(cache.get(), 5, nullptr), nullptr);
}

TEST(PixelConversion, Bt601StudioRangeBothWays) {
    struct Case {
        // Luma runs from 16 for black to 235 for white, and chroma 128 means no colour.
        uint8_t y, u, v;
        Rgba rgba;
    } cases[] = {{16, 128, 128, {0, 0, 0, 255}}, {235, 128, 128, {255, 255, 255, 255}}, {81, 90, 240, {255, 0, 0, 255}}};
    for (const Case& c : cases) {
        uint8_t out[4] = {};
        brv_yuv420_to_rgba(&c.y, 1, &c.u, 1, 1, &c.v, 1, 1, 1, 1, out, 4);
        EXPECT_TRUE(near({out[0], out[1], out[2], out[3]}, c.rgba, 1)) << show({out[0], out[1], out[2], out[3]});
    }

    // A 4 x 2 picture: planar and interleaved chroma read the same, and the way back returns
    // the luma and the chroma of each block's top-left pixel.
    const std::vector<uint8_t> rgba = picture(4, 2, [](int x, int y) {
        return Rgba{40 + 50 * x, 200 - 60 * y, 90 + 30 * x, 255};
    });
    // Eight pixels need eight luma bytes, but each 2 x 2 block shares one U and one V, so two of
    // each are enough.
    uint8_t yPlane[8], uPlane[2], vPlane[2], uv[4];
    brv_rgba_to_yuv420(rgba.data(), 16, 4, 2, yPlane, 4, uPlane, 2, 1, vPlane, 2, 1);
    // Step 2 with V starting one byte after U gives the order U0 V0 U1 V1, which is why uv[3] is
    // compared with vPlane[1].
    brv_rgba_to_yuv420(rgba.data(), 16, 4, 2, yPlane, 4, uv, 4, 2, uv + 1, 4, 2);
    EXPECT_EQ(uv[0], uPlane[0]);
    EXPECT_EQ(uv[3], vPlane[1]);
    uint8_t planar[32], interleaved[32];
    brv_yuv420_to_rgba(yPlane, 4, uPlane, 2, 1, vPlane, 2, 1, 4, 2, planar, 16);
    brv_yuv420_to_rgba(yPlane, 4, uv, 4, 2, uv + 1, 4, 2, 4, 2, interleaved, 16);
    EXPECT_EQ(std::memcmp(planar, interleaved, 32), 0);
    // Columns 0 and 2 are the top-left pixels of the two blocks, where the chroma was taken. The
    // tolerance of 3 covers rounding in both directions.
    for (int x : {0, 2}) {
        const Rgba back{planar[4 * x], planar[4 * x + 1], planar[4 * x + 2], planar[4 * x + 3]};
        EXPECT_TRUE(near(back, {rgba[4 * x], rgba[4 * x + 1], rgba[4 * x + 2], 255}, 3)) << show(back);
    }
}
