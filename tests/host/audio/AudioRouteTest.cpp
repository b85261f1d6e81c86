/*
 * Checks the parts of audio input that need no device: which channels a route uses, how it mixes
 * them to one, and how sources and gain are read from channel arguments. Tables of cases run
 * through static functions, so the tests share no state and need no order. Ill-formed arguments
 * are expected to give defaults or empty results, not errors.
 */
#include "audio/AudioInputPlugin.h"
#include "audio/AudioRoute.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace brivon;
using brivon::host::AudioInputPlugin;
using brivon::host::AudioInputSource;
using brivon::host::AudioRoute;

TEST(AudioRoutes, ChannelsOutsideTheDeviceAreDroppedAndNoneLeftMeansAll) {
    struct Case {
        std::vector<int> requested;
        int count;
        std::vector<int> resolved;
    };
    // The count is the number of channels the device has. 5 and 7 both lie outside two channels,
    // so all are used; 0 and 7 leave just 0. A repeated channel stays repeated.
    const Case cases[] = {
        {{5, 7}, 2, {0, 1}}, {{0, 7}, 2, {0}}, {{}, 3, {0, 1, 2}}, {{1, 1, -1}, 2, {1, 1}}, {{0}, 1, {0}},
    };
    for (const Case& c : cases) EXPECT_EQ(AudioRoute::resolve(c.requested, c.count), c.resolved) << c.count;
}

TEST(AudioRoutes, AMixAveragesItsChannelsAndGrowsTheScratchOnlyForLongerBlocks) {
    // Three frames of three channels.
    const float frames[] = {0.3f, 0.6f, 0.9f, -1.0f, 1.0f, 0.5f, 0.0f, 0.2f, 0.4f};
    // Longer than the three frames and filled with 7, so that slot 3 shows that nothing is written
    // past the last frame.
    std::vector<float> scratch(8, 7.0f);
    AudioRoute{.id = "pair", .channels = {0, 2}}.mix(frames, 3, 3, scratch);
    ASSERT_EQ(scratch.size(), 8u);
    // Channels 0 and 2 of the first frame: (0.3 + 0.9) / 2 = 0.6.
    EXPECT_FLOAT_EQ(scratch[0], 0.6f);
    EXPECT_FLOAT_EQ(scratch[1], -0.25f);
    EXPECT_FLOAT_EQ(scratch[2], 0.2f);
    EXPECT_FLOAT_EQ(scratch[3], 7.0f);

    std::vector<float> small(1);
    AudioRoute{.id = "one", .channels = {1}}.mix(frames, 3, 3, small);
    EXPECT_EQ(small, (std::vector<float>{0.6f, 1.0f, 0.2f}));
}

TEST(AudioArguments, SourcesAreAListOfMapsAndAnythingElseIsEmpty) {
    using Map = ui::ChannelValue::Map;
    using List = ui::ChannelValue::List;
    const double big = double(std::numeric_limits<int>::max()) + 10;
    struct Case {
        ui::ChannelValue arguments;
        std::vector<AudioInputSource> sources;
    };
    // Fractions are cut towards zero: 1.9 gives 1 and -0.5 gives 0. One element that is no map,
    // the 3, empties the whole list.
    const Case cases[] = {
        {7, {}},
        {"kick", {}},
        {ui::ChannelValue(), {}},
        {List{Map{{"id", "a"}}, 3}, {}},
        {List{Map{}}, {{.id = ""}}},
        {List{Map{{"id", "kick"}, {"device", "test_in"}, {"channels", List{0, 1.9, -0.5}}}},
         {{.id = "kick", .device = "test_in", .channels = {0, 1, 0}}}},
        // A list holding a text is empty; numbers no int holds are dropped.
        {List{Map{{"id", "a"}, {"device", 4}, {"channels", List{1, "2"}}}}, {{.id = "a"}}},
        {List{Map{{"id", "b"}, {"channels", List{std::nan(""), std::numeric_limits<double>::infinity(), big,
                                                  std::int64_t(1) << 40, 2}}}},
         {{.id = "b", .channels = {2}}}},
        {List{Map{{"id", "c"}, {"channels", "0"}}}, {{.id = "c"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(AudioInputPlugin::sourcesFromArguments(c.arguments), c.sources) << "case " << (&c - cases);
}

TEST(AudioArguments, TheGainIsANumberElseOne) {
    struct Case {
        ui::ChannelValue arguments;
        float gain;
    };
    // Zero, negative numbers and NaN count as no gain and give 1.
    const Case cases[] = {{2, 2.0f}, {0.5, 0.5f}, {ui::ChannelValue(), 1.0f}, {"3", 1.0f}, {0, 1.0f}, {-2, 1.0f},
                          {ui::ChannelValue::Map{{"gain", 2}}, 1.0f}, {std::nan(""), 1.0f}};
    for (const Case& c : cases) EXPECT_EQ(AudioInputPlugin::gainFromArguments(c.arguments), c.gain) << "case " << (&c - cases);
}
