/*
 * Checks the audio analyser through its C calls, using synthetic signals whose level, bands, beats
 * and tempo can be worked out by hand. Tests that need only the end result go through analysed,
 * which feeds a whole signal and reads the state once. Tests that follow values over time feed 512
 * samples, one analysis step, and read after each feed. The analyser carries its window, falling
 * peak and beat history from feed to feed, so each signal starts on a new analyser and the order
 * of blocks matters.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

using namespace brv_test;

namespace {

// An analyser rate whose hop is exactly 10 ms, so beat intervals are exact.
constexpr int32_t tenMsRate = 51200;

// Only the state after the last full step comes back; a beat that rose and faded earlier shows in
// the beats count, not in beat.
brv_audio_state analysed(int32_t rate, const std::vector<float>& samples) {
    Audio audio(brv_audio_create(rate));
    brv_audio_feed(audio.get(), samples.data(), static_cast<int32_t>(samples.size()));
    brv_audio_state state{};
    brv_audio_get(audio.get(), &state);
    return state;
}

// Samples of constant amplitude whose energy, spread over a 1024-sample window half filled with
// them, gives the level in dB.
std::vector<float> constantAt(double db, std::size_t count) {
    // For -10 dB the amplitude is sqrt(2 * 0.1), about 0.447. Its square, 0.2, over 512 of the
    // window's 1024 samples averages 0.1, which is -10 dB again.
    return std::vector<float>(count, static_cast<float>(std::sqrt(2 * std::pow(10.0, db / 10))));
}

std::vector<float> tone(int32_t rate, double frequency, double seconds, double amplitude = 0.5) {
    std::vector<float> out(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequency * i / rate));
    }
    return out;
}

}  // namespace

TEST(Analyser, TheStateRecordIsThirtyTwoBytesInItsOrder) {
    static_assert(sizeof(brv_audio_state) == 32);
    EXPECT_EQ(offsetof(brv_audio_state, bpm), 20u);
    EXPECT_EQ(offsetof(brv_audio_state, beats), 24u);
    EXPECT_EQ(offsetof(brv_audio_state, fresh), 28u);
}

// The second feed brings a single sample, so a step happens there only if the analyser kept the
// 511 before it.
TEST(Analyser, RunsOneStepPer512Samples) {
    Audio audio(brv_audio_create(48000));
    const std::vector<float> loud = constantAt(-10, 512);
    brv_audio_state state{};
    brv_audio_feed(audio.get(), loud.data(), 511);
    brv_audio_get(audio.get(), &state);
    EXPECT_EQ(state.level, 0.0f) << "no step before the 512th sample";
    brv_audio_feed(audio.get(), loud.data(), 1);
    brv_audio_get(audio.get(), &state);
    EXPECT_EQ(state.level, 1.0f) << "a first step above -26 dB sets the peak";
    EXPECT_EQ(state.fresh, 0);

    // Null samples, a zero count, a null analyser and a null output have no expectation of their
    // own: the calls only have to return.
    brv_audio_feed(audio.get(), nullptr, 5);
    brv_audio_feed(audio.get(), loud.data(), 0);
    brv_audio_feed(nullptr, loud.data(), 5);
    brv_audio_get(nullptr, &state);
    brv_audio_get(audio.get(), nullptr);
}

// The level is the square of the position in a 36 dB range below the peak, and the peak counts as
// at least -26 dB. So -40 dB lies 22 dB above the -62 dB floor and gives (22/36)², about 0.37,
// while 18 dB below the peak gives 0.5² = 0.25. The tolerance of 0.003 leaves room for the peak's
// fall of about 0.03 dB a step.
TEST(Analyser, LevelIsRelativeToAFallingPeak) {
    struct Case {
        std::vector<std::vector<float>> blocks;
        float level;
    } cases[] = {
        {{constantAt(-10, 512)}, 1.0f},
        {{constantAt(-40, 512)}, 22.0f / 36 * 22.0f / 36},
        // -10 dB, its echo in the window's first half, then 18 dB below the (slightly fallen) peak.
        {{constantAt(-10, 512), std::vector<float>(512), constantAt(-28, 512)}, 0.25f},
        {{std::vector<float>(512)}, 0.0f},
    };
    for (const Case& c : cases) {
        std::vector<float> samples;
        for (const auto& block : c.blocks) {
            samples.insert(samples.end(), block.begin(), block.end());
        }
        EXPECT_NEAR(analysed(48000, samples).level, c.level, 0.003f) << c.blocks.size() << " blocks";
    }
}

TEST(Analyser, BandsFollowTheFrequencyOfATone) {
    struct Case {
        int32_t rate;
        double frequency;
        int band;  // 1 bass, 2 mid, 3 high
    } cases[] = {
        {48000, 100, 1}, {48000, 1000, 2}, {48000, 6000, 3},
        {44100, 100, 1}, {44100, 1500, 2}, {44100, 10000, 3},
        {0, 100, 1},     {0, 6000, 3},
    };
    for (const Case& c : cases) {
        // A quiet tone (about -40 dB in its band), so the window's leakage into the next band
        // stays near the -62 dB that reads as nothing.
        const brv_audio_state s = analysed(c.rate, tone(c.rate ? c.rate : 48000, c.frequency, 0.2, 0.02));
        // The unused first entry lets the band numbers 1 to 3 index the array directly.
        const float bands[4] = {0, s.bass, s.mid, s.high};
        for (int b = 1; b <= 3; ++b) {
            if (b == c.band) {
                EXPECT_GT(bands[b], 0.3f) << c.frequency << " Hz at " << c.rate;
            } else {
                EXPECT_LT(bands[b], 0.01f) << c.frequency << " Hz at " << c.rate << ", band " << b;
            }
        }
    }
}

TEST(Analyser, AZeroRateAnalysesAt48kHz) {
    const std::vector<float> music = kicks(48000, 3, every(0.5, 5));
    const brv_audio_state zero = analysed(0, music);
    const brv_audio_state standard = analysed(48000, music);
    // The same samples at another rate must differ, or the equality above would prove nothing:
    // kicks 24000 samples apart are 0.5 s at 48 kHz but about 0.544 s at 44.1 kHz.
    const brv_audio_state other = analysed(44100, music);
    EXPECT_EQ(std::memcmp(&zero, &standard, sizeof zero), 0);
    EXPECT_NE(std::memcmp(&zero, &other, sizeof zero), 0);
}

TEST(Analyser, SilenceHasNoSignalsAndNoBeats) {
    const brv_audio_state s = analysed(48000, std::vector<float>(48000 * 2));
    EXPECT_EQ(s.level + s.bass + s.mid + s.high + s.beat + s.bpm, 0.0f);
    EXPECT_EQ(s.beats, 0u);
}

TEST(Analyser, BeatsAndTempoFromBassOnsets) {
    struct Case {
        std::vector<double> kicks;
        uint32_t beats;
        float bpm;
    } cases[] = {
        {every(0.5, 3), 3, 0},       // three intervals: no tempo yet
        {every(0.5, 5), 5, 120},     // four intervals of 0.5 s
        {every(0.3, 6), 6, 100},     // 0.3 s doubled to 0.6 s
        {every(1.2, 6), 6, 100},     // 1.2 s halved to 0.6 s
        {{0.2, 0.4, 0.8}, 2, 0},     // the second kick falls within 0.28 s of the first
    };
    for (const Case& c : cases) {
        const double seconds = c.kicks.back() + 0.5;
        // At this rate 0.5 s is exactly 50 steps. At 48 kHz it would be 46.875, and rounding to 47
        // would read about 119.7 bpm, far outside the 0.01 tolerance.
        const brv_audio_state s = analysed(tenMsRate, kicks(tenMsRate, seconds, c.kicks));
        EXPECT_EQ(s.beats, c.beats) << c.kicks.size() << " kicks, first interval " << c.kicks[1] - c.kicks[0];
        EXPECT_NEAR(s.bpm, c.bpm, 0.01f) << c.kicks.size() << " kicks, first interval " << c.kicks[1] - c.kicks[0];
    }
}

TEST(Analyser, TheBeatFadesWithin150ms) {
    Audio audio(brv_audio_create(tenMsRate));
    const std::vector<float> music = kicks(tenMsRate, 0.6, {0.2});
    float peak = 0;
    std::vector<float> afterPeak;
    for (std::size_t i = 0; i + 512 <= music.size(); i += 512) {
        brv_audio_feed(audio.get(), music.data() + i, 512);
        brv_audio_state s{};
        brv_audio_get(audio.get(), &s);
        // Tested before peak is updated, so the step that reaches 1 is left out and afterPeak[0]
        // is the value 10 ms later.
        if (peak == 1.0f) {
            afterPeak.push_back(s.beat);
        }
        peak = std::max(peak, s.beat);
    }
    ASSERT_EQ(peak, 1.0f);
    ASSERT_GE(afterPeak.size(), 16u);
    EXPECT_NEAR(afterPeak[0], 1 - 0.01f / 0.15f, 1e-4);
    // Entry 13 is 140 ms after the beat: 1 - 0.14 / 0.15 is about 0.067. Entry 14 reaches zero,
    // give or take rounding, and entry 15 shows that the fade stops there instead of going
    // negative.
    EXPECT_GT(afterPeak[13], 0.06f);
    EXPECT_NEAR(afterPeak[14], 0.0f, 1e-5) << "gone 150 ms after the beat";
    EXPECT_EQ(afterPeak[15], 0.0f);
}

TEST(Analyser, GarbageSamplesDoNotBreakIt) {
    // One wild sample, or one every 97 samples for two seconds, inside a bass tone; then clean
    // tone long enough for a peak pushed up by the garbage to fall back (3 dB a second).
    const std::vector<float> clean = tone(48000, 100, 8);
    const brv_audio_state reference = analysed(48000, clean);
    // A reference near zero would let an analyser that went silent for good pass the recovery
    // checks below.
    ASSERT_GT(reference.level, 0.9f);
    ASSERT_GT(reference.bass, 0.9f);
    struct Case {
        float value;
        std::size_t every;  // 0: once
    } cases[] = {
        {NAN, 0}, {INFINITY, 0}, {-INFINITY, 0}, {3e38f, 0}, {-1e30f, 0}, {1e6f, 0},
        {NAN, 97}, {INFINITY, 97}, {-1e38f, 97},
    };
    for (const Case& c : cases) {
        std::vector<float> samples = clean;
        const std::size_t first = 48000;  // after a second of tone
        const std::size_t last = c.every ? 3 * 48000 : first + 1;
        // With every at 0, last is first + 1 and the loop writes one sample. With 97, each
        // 512-sample step in those two seconds gets at least five.
        for (std::size_t i = first; i < last; i += c.every ? c.every : 1) {
            samples[i] = c.value;
        }
        Audio audio(brv_audio_create(48000));
        brv_audio_state s{};
        // Eight seconds at 48 kHz are 384000 samples, exactly 750 blocks; another length must stay
        // a multiple of 512, or the last feed reads past the end.
        for (std::size_t at = 0; at < samples.size(); at += 512) {
            brv_audio_feed(audio.get(), samples.data() + at, 512);
            brv_audio_get(audio.get(), &s);
            // NaN fails both comparisons, so this range check catches it too; bpm may exceed 1 and
            // is only checked for being finite.
            for (float v : {s.level, s.bass, s.mid, s.high, s.beat}) {
                ASSERT_TRUE(v >= 0 && v <= 1) << v << " after " << at << " samples, garbage " << c.value;
            }
            ASSERT_TRUE(std::isfinite(s.bpm)) << c.value;
        }
        EXPECT_EQ(s.fresh, 0);
        EXPECT_NEAR(s.level, reference.level, 0.01f) << "recovered from " << c.value << " every " << c.every;
        EXPECT_NEAR(s.bass, reference.bass, 0.01f) << "recovered from " << c.value << " every " << c.every;
    }
}

TEST(Analyser, NonFiniteSamplesAreSilence) {
    const brv_audio_state s = analysed(48000, std::vector<float>(4096, NAN));
    EXPECT_EQ(s.level + s.bass + s.mid + s.high + s.beat + s.bpm, 0.0f);
    std::vector<float> tail = constantAt(-10, 512);
    // Two steps of infinities come first. Had they raised the peak, the -10 dB block after them
    // would read below 1.
    std::vector<float> samples(1024, INFINITY);
    samples.insert(samples.end(), tail.begin(), tail.end());
    EXPECT_EQ(analysed(48000, samples).level, 1.0f) << "the first step out of silence sets the peak";
}
