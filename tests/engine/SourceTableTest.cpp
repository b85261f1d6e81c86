/*
 * Checks how the engine's source table takes in images and declared sizes. Each test starts with
 * an engine made from an empty scene, changes the table through the set and declare calls, then
 * reads entries back by key. Keys are unique: setting or declaring a known key updates its entry.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace brv_test;

namespace {

// Linear search by key; returns a pointer into the engine's own table, or null if the key is
// absent.
const brv_source* sourceOf(const brv_engine* engine, const char* key) {
    const brv_sources* table = brv_engine_sources(engine);
    for (int32_t i = 0; i < table->count; ++i) {
        if (std::strcmp(table->entries[i].key, key) == 0) {
            return &table->entries[i];
        }
    }
    return nullptr;
}

}  // namespace

TEST(SourceTable, DeclaringTheSameSizeKeepsPixelsAndAnotherSizeDropsThem) {
    Engine engine = engineFor("{}");
    const std::vector<uint8_t> rgba(2 * 2 * 4, 7);
    ASSERT_EQ(brv_engine_set_source(engine.get(), "v.mp4", rgba.data(), 2, 2, 8), 0);
    ASSERT_EQ(brv_engine_declare_source(engine.get(), "v.mp4", 2, 2), 0);
    const brv_source* source = sourceOf(engine.get(), "v.mp4");
    ASSERT_NE(source, nullptr);
    EXPECT_NE(source->pixels, nullptr);

    ASSERT_EQ(brv_engine_declare_source(engine.get(), "v.mp4", 4, 2), 0);
    // Looked up again after the change, so the test does not rely on the entry staying in place.
    source = sourceOf(engine.get(), "v.mp4");
    EXPECT_EQ(source->pixels, nullptr);
    EXPECT_EQ(source->width, 4);
    EXPECT_EQ(source->height, 2);

    ASSERT_EQ(brv_engine_declare_source(engine.get(), "text:a", 100, 50), 0);
    EXPECT_EQ(brv_engine_sources(engine.get())->count, 2);
}

TEST(SourceTable, SetCopiesRowsByStrideAndANegativeStrideReadsBottomUp) {
    Engine engine = engineFor("{}");
    // Two rows of one pixel, 8 bytes apart: row 0 is 1s, row 1 is 2s.
    const uint8_t image[16] = {1, 1, 1, 1, 9, 9, 9, 9, 2, 2, 2, 2, 9, 9, 9, 9};
    ASSERT_EQ(brv_engine_set_source(engine.get(), "down", image, 1, 2, 8), 0);
    // Starts at the last row and steps back 8 bytes, so row 1 is read before row 0.
    ASSERT_EQ(brv_engine_set_source(engine.get(), "up", image + 8, 1, 2, -8), 0);
    const brv_source* down = sourceOf(engine.get(), "down");
    const brv_source* up = sourceOf(engine.get(), "up");
    // The stored rows are packed: the 9s between them are dropped.
    EXPECT_EQ(std::vector<uint8_t>(down->pixels, down->pixels + 8), (std::vector<uint8_t>{1, 1, 1, 1, 2, 2, 2, 2}));
    EXPECT_EQ(std::vector<uint8_t>(up->pixels, up->pixels + 8), (std::vector<uint8_t>{2, 2, 2, 2, 1, 1, 1, 1}));

    // Each case breaks one argument only.
    struct Bad {
        const char* key;
        const uint8_t* pixels;
        int32_t w, h;
    } bad[] = {{nullptr, image, 1, 1}, {"k", nullptr, 1, 1}, {"k", image, 0, 1}, {"k", image, 1, -1}};
    for (const Bad& b : bad) {
        EXPECT_EQ(brv_engine_set_source(engine.get(), b.key, b.pixels, b.w, b.h, 4), -1);
    }
    EXPECT_EQ(brv_engine_declare_source(engine.get(), nullptr, 1, 1), -1);
    EXPECT_EQ(brv_engine_declare_source(engine.get(), "k", 1, 0), -1);
    // Still just "down" and "up": the refused calls added no "k" entry.
    EXPECT_EQ(brv_engine_sources(engine.get())->count, 2);
}
