// The live source table is one per process: every test uses names of its own and stops them.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace brv_test;

namespace {

// The record starts out as 0xAB bytes, so a field the read leaves unwritten cannot pass for a zero
// or a valid value. The read must fill the whole record even for an unknown name.
brv_audio_state readSource(const char* name) {
    brv_audio_state state;
    std::memset(&state, 0xAB, sizeof state);
    brv_audio_source_read(name, &state);
    return state;
}

bool isZero(const brv_audio_state& s) {
    const brv_audio_state zero{};
    return std::memcmp(&s, &zero, sizeof s) == 0;
}

void pushAll(const char* name, const std::vector<float>& samples) {
    brv_audio_source_push(name, samples.data(), static_cast<int32_t>(samples.size()));
}

// A constant signal with value v = sqrt(2 * 10^(db / 10)), so that v * v / 2 is the wanted power.
// For -40 dB, v is about 0.0141.
std::vector<float> quietAt(double db, std::size_t count) {
    return std::vector<float>(count, static_cast<float>(std::sqrt(2 * std::pow(10.0, db / 10))));
}

}  // namespace

TEST(LiveSources, PushedSamplesAreAnalysedAsOneStreamWhateverTheBlockSize) {
    const std::vector<float> music = kicks(48000, 2.5, every(0.5, 4));
    Audio reference(brv_audio_create(48000));
    brv_audio_feed(reference.get(), music.data(), static_cast<int32_t>(music.size()));
    brv_audio_state expected{};
    brv_audio_get(reference.get(), &expected);
    // Without beats in the reference, the comparisons below could succeed on records that hold
    // next to nothing.
    ASSERT_GT(expected.beats, 0u);

    // The sizes run from single samples to the whole signal at once, so the analysis has to carry
    // its state from one push to the next, wherever the cuts fall.
    for (int32_t block : {1, 100, 511, 512, 1000, 4096, static_cast<int32_t>(music.size())}) {
        const std::string name = "blocks-" + std::to_string(block);
        LiveSource source(name, 48000);
        for (std::size_t i = 0; i < music.size(); i += static_cast<std::size_t>(block)) {
            // The last block takes only what is left, so the source gets exactly the samples the
            // reference got.
            const auto count = std::min<std::size_t>(static_cast<std::size_t>(block), music.size() - i);
            brv_audio_source_push(name.c_str(), music.data() + i, static_cast<int32_t>(count));
        }
        brv_audio_state live = readSource(name.c_str());
        EXPECT_EQ(live.fresh, 1);
        // Only the live table marks a record as fresh; the directly fed analyser leaves the field
        // 0. It is cleared so that all other bytes can be compared at once.
        live.fresh = 0;
        EXPECT_EQ(std::memcmp(&live, &expected, sizeof live), 0) << "blocks of " << block;
    }
}

TEST(LiveSources, UnknownOrStoppedSourcesReadZeros) {
    EXPECT_TRUE(isZero(readSource("never-started")));
    brv_audio_source_start("stopped", 48000);
    pushAll("stopped", quietAt(-10, 1024));
    brv_audio_source_stop("stopped");
    EXPECT_TRUE(isZero(readSource("stopped")));
    pushAll("stopped", quietAt(-10, 1024));
    EXPECT_TRUE(isZero(readSource("stopped"))) << "a push to a stopped source does nothing";
    // Stopping twice, reading into null and pushing null samples have no result to check; these
    // calls only need to return.
    brv_audio_source_stop("stopped");
    brv_audio_source_read("stopped", nullptr);
    brv_audio_source_push("stopped", nullptr, 5);
}

TEST(LiveSources, ARestartResetsTheAnalysis) {
    LiveSource source("restart", 51200);
    pushAll("restart", kicks(51200, 3, every(0.5, 5)));
    const brv_audio_state before = readSource("restart");
    ASSERT_EQ(before.beats, 5u);
    ASSERT_GT(before.bpm, 0.0f);
    // Starting a name that is already running begins a new analysis. The assertions above make
    // sure there were beats and a tempo to lose.
    brv_audio_source_start("restart", 51200);
    const brv_audio_state after = readSource("restart");
    EXPECT_EQ(after.beats, 0u);
    EXPECT_EQ(after.bpm, 0.0f);
    EXPECT_EQ(after.fresh, 0) << "not pushed since the restart";
}

TEST(LiveSources, AStaleSourceKeepsTempoAndBeatsButNoSignals) {
    LiveSource source("stale", 51200);
    pushAll("stale", kicks(51200, 3, every(0.5, 5)));
    const brv_audio_state fresh = readSource("stale");
    ASSERT_EQ(fresh.fresh, 1);
    ASSERT_GT(fresh.high, 0.0f);
    // The pause is longer than a push stays fresh. After it the momentary signals must read 0,
    // while the tempo and the beat count keep their last values.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const brv_audio_state stale = readSource("stale");
    EXPECT_EQ(stale.fresh, 0);
    EXPECT_EQ(stale.level + stale.bass + stale.mid + stale.high + stale.beat, 0.0f);
    EXPECT_EQ(stale.bpm, fresh.bpm);
    EXPECT_EQ(stale.beats, fresh.beats);
}

TEST(LiveSources, TheGainScalesEveryPushedSample) {
    struct Case {
        float gain;
        float level;
    } cases[] = {
        {1.0f, 22.0f / 36 * 22.0f / 36},  // -40 dB
        {0.1f, 2.0f / 36 * 2.0f / 36},    // -60 dB
        {-2.0f, 22.0f / 36 * 22.0f / 36}, // a gain of 0 or less means 1
        {0.0f, 22.0f / 36 * 22.0f / 36},
        {NAN, 22.0f / 36 * 22.0f / 36},
    };
    // A gain of 0.1 lowers the signal by 20 dB, which takes the numerator from 22 to 2; the
    // squared level falls from about 0.373 to 0.003. Each round starts the source again, so no
    // earlier gain lingers in its analysis.
    for (const Case& c : cases) {
        brv_audio_set_gain(c.gain);
        brv_audio_source_start("gain", 48000);
        pushAll("gain", quietAt(-40, 512));
        EXPECT_NEAR(readSource("gain").level, c.level, 1e-4) << "gain " << c.gain;
    }
    // The gain applies to the whole process, so it goes back to 1 for the tests that follow.
    brv_audio_set_gain(1.0f);
    brv_audio_source_stop("gain");
}

TEST(LiveSources, SixteenSlotsAndNamesOfAtMost63Bytes) {
    const std::string longest(63, 'n');
    const std::string tooLong(64, 'n');
    brv_audio_source_start(tooLong.c_str(), 48000);  // refused: takes no slot
    // The 63-byte name and slot-1 to slot-15 make exactly 16. Had the refused name taken a slot,
    // the last of them would find none and its read would not be fresh. Sources left running by
    // other tests would have the same effect.
    std::vector<std::string> names{longest};
    for (int i = 1; i < 16; ++i) {
        names.push_back("slot-" + std::to_string(i));
    }
    for (const std::string& name : names) {
        brv_audio_source_start(name.c_str(), 48000);
        pushAll(name.c_str(), quietAt(-10, 512));
    }
    for (const std::string& name : names) {
        EXPECT_EQ(readSource(name.c_str()).fresh, 1) << name;
    }
    // Also shows that a long name is not cut to 63 bytes: shortened, it would match the first
    // source and read that one's data.
    pushAll(tooLong.c_str(), quietAt(-10, 512));
    EXPECT_TRUE(isZero(readSource(tooLong.c_str())));

    brv_audio_source_start("seventeenth", 48000);
    pushAll("seventeenth", quietAt(-10, 512));
    EXPECT_TRUE(isZero(readSource("seventeenth"))) << "all 16 slots are in use";

    brv_audio_source_stop(names[3].c_str());
    brv_audio_source_start("seventeenth", 48000);
    pushAll("seventeenth", quietAt(-10, 512));
    EXPECT_EQ(readSource("seventeenth").fresh, 1) << "a stopped source frees its slot";

    // The source at index 3 is stopped a second time here, which has no further effect.
    for (const std::string& name : names) {
        brv_audio_source_stop(name.c_str());
    }
    brv_audio_source_stop("seventeenth");
}

TEST(LiveSources, TheDefaultSourceTakesInterleavedFramesAsTheirAverage) {
    const std::vector<float> mono = kicks(48000, 1, {0.2});
    std::vector<float> stereo;
    std::vector<float> opposite;
    for (float v : mono) {
        stereo.insert(stereo.end(), {v, v});
        // Each frame averages to (v - v) / 2 = 0, while the equal pair above averages back to v
        // exactly.
        opposite.insert(opposite.end(), {v, -v});
    }
    Audio reference(brv_audio_create(48000));
    brv_audio_feed(reference.get(), mono.data(), static_cast<int32_t>(mono.size()));
    brv_audio_state expected{};
    brv_audio_get(reference.get(), &expected);

    brv_audio_start(48000);
    // The count is in frames, not samples: stereo holds twice as many floats as the number passed.
    brv_audio_push(stereo.data(), static_cast<int32_t>(mono.size()), 2);
    brv_audio_state state{};
    brv_audio_read(&state);
    brv_audio_state named{};
    brv_audio_source_read(nullptr, &named);
    // Compared before fresh is cleared, so both reads must agree on that field too.
    EXPECT_EQ(std::memcmp(&state, &named, sizeof state), 0) << "NULL names the default source";
    state.fresh = 0;
    EXPECT_EQ(std::memcmp(&state, &expected, sizeof state), 0);

    // The new start drops the analysis of the first signal, so the level read below comes from the
    // cancelling frames alone.
    brv_audio_start(48000);
    brv_audio_push(opposite.data(), static_cast<int32_t>(mono.size()), 2);
    brv_audio_read(&state);
    EXPECT_EQ(state.level, 0.0f) << "opposite channels cancel";
    // No frames and no channels: neither push has a result to check, they only have to return.
    brv_audio_push(stereo.data(), 0, 2);
    brv_audio_push(stereo.data(), 4, 0);
    brv_audio_stop();
    brv_audio_read(&state);
    EXPECT_TRUE(isZero(state));
}

TEST(LiveSources, CaptureThreadsRenderersAndTheAppShareTheTable) {
    // Capture threads push 512-sample blocks as devices deliver them, a controller starts and
    // stops sources and sets the gain, and the app polls: all at once. Each capture thread reads
    // its source back right after each push, so that read is fresh however busy the machine, and
    // finds exactly the analysis of what that thread pushed: nothing of another source's blocks,
    // no half-copied record. The app's polls, whenever they come, find records that hold together.
    const std::vector<float> music = kicks(48000, 0.5, {0.1});
    constexpr int blocks = 200;
    // Counts the capture threads still at work. The controller and the polling loop both run until
    // it reaches 0, so every capture thread must lower it when done.
    std::atomic<int> capturing{3};
    std::atomic<int> freshReads{0};
    std::atomic<int> exactReads{0};
    std::vector<std::thread> threads;
    // Holding pointers keeps each LiveSource at one address while the vector grows.
    std::vector<std::unique_ptr<LiveSource>> sources;
    for (int i = 0; i < 3; ++i) {
        sources.push_back(std::make_unique<LiveSource>("shared-" + std::to_string(i), 48000));
        // The name is fetched here on the main thread, so the new thread never touches the sources
        // vector, which is still being filled.
        threads.emplace_back([&, name = sources.back()->name()] {
            Audio reference(brv_audio_create(48000));
            std::size_t at = 0;
            // The remainder keeps the start below size - 512, so a full block can always be read
            // from it.
            for (int n = 0; n < blocks; ++n, at = (at + 512) % (music.size() - 512)) {
                brv_audio_source_push(name, music.data() + at, 512);
                brv_audio_state read = readSource(name);
                brv_audio_feed(reference.get(), music.data() + at, 512);
                brv_audio_state expected{};
                brv_audio_get(reference.get(), &expected);
                // The field is 0 or 1, so adding it counts the fresh reads. It must be added
                // before the next line clears it for the comparison.
                freshReads += read.fresh;
                read.fresh = 0;
                exactReads += std::memcmp(&read, &expected, sizeof read) == 0;
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            --capturing;
        });
    }
    threads.emplace_back([&] {
        while (capturing > 0) {
            // This source keeps taking and freeing a slot beside the three shared ones. The gain
            // is set to the value it already has, so the exact comparisons in the capture threads
            // are not disturbed.
            brv_audio_source_start("churn", 44100);
            brv_audio_source_stop("churn");
            brv_audio_set_gain(1.0f);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    int polls = 0;
    std::vector<uint32_t> beatsSeen(sources.size(), 0);
    // The second condition guarantees at least one round of polling, even if the capture threads
    // finish first.
    while (capturing > 0 || polls == 0) {
        for (std::size_t i = 0; i < sources.size(); ++i) {
            const brv_audio_state state = readSource(sources[i]->name());
            // Checks here must not be fatal: returning early would destroy threads that have not
            // been joined, which ends the process.
            EXPECT_TRUE(state.fresh == 0 || state.fresh == 1) << state.fresh;
            if (state.fresh == 0) {
                EXPECT_EQ(state.level + state.bass + state.mid + state.high + state.beat, 0.0f) << "a stale reading has no signals";
            }
            // No thread restarts a shared source, so its counter can only stay or rise.
            EXPECT_GE(state.beats, beatsSeen[i]) << "the beat counter never goes back";
            beatsSeen[i] = state.beats;
        }
        ++polls;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The totals are final only after the joins, and the threads use local variables of this test
    // until then.
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(freshReads, 3 * blocks) << "a read right after a push on the same thread is fresh";
    EXPECT_EQ(exactReads, 3 * blocks) << "each source holds the analysis of its own pushes";
    for (std::size_t i = 0; i < sources.size(); ++i) {
        // These reads may be stale by now, but the beat count outlives freshness.
        EXPECT_GT(readSource(sources[i]->name()).beats, 0u) << "the music's kicks were heard";
    }
}
