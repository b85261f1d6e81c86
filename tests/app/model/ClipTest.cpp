/*
 * Checks the time arithmetic of Clip and AudioClip with worked cases: which instants belong to a
 * clip, how fades scale opacity and gain, which media position plays, how long a clip may get and
 * how it splits. Times passed in are timeline times, from which the clip's start is taken off
 * first. A clip covers its start but not its end. copyWith leaves its source alone, so one base
 * clip serves many cases. The last test covers the text label for input channels.
 */
#include "ModelTestSupport.h"

#include "model/AudioClip.h"
#include "model/AudioTrackInput.h"

#include <cmath>
#include <limits>

using namespace brivon;
using namespace std::chrono_literals;
using brivon::testing::clipOf;

TEST(Clip, OpacityWithFades) {
    // Covers 2 s to 6 s. At 2.5 s half of the 1 s fade has passed, which gives 0.5 × 0.8 = 0.4.
    const ClipPtr fadingIn = clipOf(2s, 4s)->copyWith({.opacity = 0.8, .fadeIn = 1s});
    // The fades add up to 6 s in a 4 s clip. At 2 s both factors are 2/3 and the result is 2/3,
    // not their product. At 3.5 s the fade-in is complete and the fade-out has 0.5 s of 3 s left.
    const ClipPtr bothWays = clipOf(0s, 4s)->copyWith({.fadeIn = 3s, .fadeOut = 3s});
    const ClipPtr noFades = clipOf(0s, 4s)->copyWith({.opacity = 1.5});
    struct Case {
        const char* what;
        ClipPtr clip;
        Duration t;
        double opacity;
    };
    const Case cases[] = {
        {"before the clip", fadingIn, 1999ms, 0},
        {"at its start, fading in", fadingIn, 2s, 0},
        {"half way into the fade", fadingIn, 2500ms, 0.4},
        {"after the fade", fadingIn, 3s, 0.8},
        {"at its end, which is outside", fadingIn, 6s, 0},
        {"overlapping fades: the smaller factor", bothWays, 2s, 2.0 / 3.0},
        {"overlapping fades near the end", bothWays, 3500ms, 0.5 / 3.0},
        {"no fades, opacity clamped", noFades, 0s, 1},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.clip->opacityAt(c.t), c.opacity, 1e-12) << c.what;
    EXPECT_TRUE(fadingIn->contains(2s));
    // With the end left out, a clip that starts at 6 s can follow directly without both being
    // active at once.
    EXPECT_FALSE(fadingIn->contains(6s));
}

TEST(Clip, MediaPositionWithTrimSpeedAndLoop) {
    // At 13 s, 3 s have elapsed, which at double speed is 6 s of media. Added to the trim that is
    // 7 s. Looping wraps within the 4 s between trim and media end: 6 mod 4 = 2, plus 1 makes 3 s.
    const ClipPtr base = clipOf(10s, 20s)->copyWith({.trimStart = 1s, .speed = 2, .mediaDuration = 5s});
    struct Case {
        const char* what;
        ClipPtr clip;
        Duration t;
        Duration position;
    };
    // With the trim at the media's end the loop is 0 s long, so there is no wrapping: 5 + 6 = 11
    // s. Half a second before the start of a 2 s loop has to give 1.5 s, where a plain remainder
    // would be negative. At 0.75 speed 2 µs become 1.5 and round to 2.
    const Case cases[] = {
        {"looping: 1 s + (6 s mod 4 s)", base->copyWith({.loop = true}), 13s, 3s},
        {"not looping runs past the end", base, 13s, 7s},
        {"looping without a media duration", clipOf(10s, 20s)->copyWith({.trimStart = 1s, .loop = true}), 13s, 4s},
        {"looping with the trim at the media's end", base->copyWith({.trimStart = 5s, .loop = true}), 13s, 11s},
        {"before the start, looping, wraps forward", clipOf(1s, 5s)->copyWith({.loop = true, .mediaDuration = 2s}),
         500ms, 1500ms},
        {"elapsed rounded half away from zero", clipOf(0s, 1s)->copyWith({.speed = 0.75}), 2us, 2us},
        {"elapsed rounded down below a half", clipOf(0s, 1s)->copyWith({.speed = 1.0 / 3}), 1us, 0us},
    };
    for (const Case& c : cases) EXPECT_EQ(c.clip->mediaPositionAt(c.t), c.position) << c.what;
}

TEST(Clip, MaxLengthAndSplit) {
    const ClipPtr clip = clipOf(10s, 4s)->copyWith({.fadeIn = 1s, .fadeOut = 1s, .trimStart = 2s, .speed = 2,
                                                    .mediaDuration = 10s, .volume = 0.5});
    // Timeline time, not media time: 10 − 2 = 8 s of media last 4 s at double speed. Without a
    // media duration there is no limit, hence the empty optional below.
    EXPECT_EQ(clip->maxLength(), Duration(4s));
    EXPECT_FALSE(clipOf(0s, 1s)->maxLength().has_value());
    // A trim past the media's end leaves nothing, not a negative length.
    EXPECT_EQ(clip->copyWith({.trimStart = 12s})->maxLength(), Duration(0));

    // A cut at either edge would leave a part with no length, so both are refused.
    EXPECT_FALSE(clip->splitAt(10s, "b").has_value());
    EXPECT_FALSE(clip->splitAt(14s, "b").has_value());
    const auto parts = clip->splitAt(11s, "b");
    ASSERT_TRUE(parts.has_value());
    const auto& [left, right] = *parts;
    EXPECT_EQ(left->id, "clip");
    EXPECT_EQ(left->length, 1s);
    // The fades at the cut are zero on both sides, or the picture would dip there. The outer fades
    // stay with the part that holds that edge.
    EXPECT_EQ(left->fadeOut, 0s);
    EXPECT_EQ(left->fadeIn, 1s);
    EXPECT_EQ(right->id, "b");
    EXPECT_EQ(right->start, 11s);
    EXPECT_EQ(right->length, 3s);
    EXPECT_EQ(right->fadeIn, 0s);
    EXPECT_EQ(right->fadeOut, 1s);
    // The left part uses up 1 s of timeline, which is 2 s of media, so the right part begins at 2
    // + 2 = 4 s.
    EXPECT_EQ(right->trimStart, 4s);
    EXPECT_EQ(right->mediaDuration, Duration(10s));
    EXPECT_DOUBLE_EQ(right->volume, 0.5);
    EXPECT_EQ(right->paint, clip->paint);
    EXPECT_EQ(clip->length, 4s);
}

// A stored speed that is not a positive number plays at the default speed instead of dividing
// by zero or running backwards.
TEST(Clip, SpeedsThatAreNotPositivePlayAtNormalSpeed) {
    for (double speed : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        // Built whole: a copy refuses a speed that is not finite.
        Clip record = *clipOf(1s, 4s)->copyWith({.trimStart = 1s, .mediaDuration = 3s});
        record.speed = speed;
        const ClipPtr clip = Clip::make(std::move(record));
        // Expected values at speed 1: 1 s elapsed plus 1 s trim is 2 s, and 3 − 1 leaves 2 s of
        // length. Looped at 4.5 s, 3.5 mod 2 = 1.5, plus the trim makes 2.5 s.
        EXPECT_EQ(clip->mediaPositionAt(2s), 2s) << speed;
        EXPECT_EQ(clip->maxLength(), Duration(2s)) << speed;
        EXPECT_EQ(clip->copyWith({.loop = true})->mediaPositionAt(4500ms), 2500ms) << speed;
        EXPECT_EQ(clip->splitAt(2s, "b")->second->trimStart, 2s) << speed;
    }
}

TEST(Clip, ZeroLengthClipIsNeverActive) {
    // Start and end coincide, so no instant lies inside. The fades are set to show that they add
    // nothing at the start.
    const ClipPtr empty = clipOf(2s, 0s)->copyWith({.fadeIn = 1s, .fadeOut = 1s});
    EXPECT_FALSE(empty->contains(2s));
    EXPECT_DOUBLE_EQ(empty->opacityAt(2s), 0);
    EXPECT_FALSE(empty->splitAt(2s, "b").has_value());
    const QuadMappingPtr layer = brivon::testing::colourLayer("l")->copyWith({.clips = std::vector<ClipPtr>{empty}});
    EXPECT_EQ(layer->clipAt(2s), nullptr);
    // With no active clip the layer falls back to its own paint.
    EXPECT_EQ(layer->resolveAt(2s)->paint, layer->paint);
    const AudioClipPtr silent = AudioClip::make({.id = "a", .start = 2s, .length = 0s, .path = "a.wav", .fadeIn = 1s});
    EXPECT_DOUBLE_EQ(silent->gainAt(2s), 0);
}

TEST(AudioClip, GainFollowsVolumeAndFades) {
    // Covers 1 s to 5 s, with the fade-out starting at 3 s. At 1.5 s and at 4 s the fade factor is
    // one half, which on a volume of 0.5 gives 0.25.
    const AudioClipPtr clip =
        AudioClip::make({.id = "a", .start = 1s, .length = 4s, .path = "library/a.wav", .volume = 0.5, .fadeIn = 1s, .fadeOut = 2s});
    struct Case {
        Duration t;
        double gain;
    };
    for (const Case& c : {Case{500ms, 0}, Case{1s, 0}, Case{1500ms, 0.25}, Case{2500ms, 0.5}, Case{4s, 0.25}, Case{5s, 0}})
        EXPECT_NEAR(clip->gainAt(c.t), c.gain, 1e-12) << c.t.count();
}

TEST(AudioTrackInput, ChannelsLabel) {
    struct Case {
        std::vector<int> channels;
        const char* label;
    };
    // Channels count from 0 and labels from 1. Neighbours are joined into a range, even just two
    // of them, and gaps get a comma. The order given does not matter: 3, 2, 1 becomes 2–4.
    const Case cases[] = {
        {{}, ""}, {{0}, "1"}, {{0, 1}, "1–2"}, {{1, 3}, "2, 4"}, {{3, 2, 1}, "2–4"}, {{4}, "5"}, {{0, 1, 2, 3}, "1–4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AudioTrackInput{.channels = c.channels}.channelsLabel(), QString::fromUtf8(c.label)) << c.label;
}
