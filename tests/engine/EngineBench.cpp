// Engine audio throughput, as times faster than real time (x_realtime: seconds of audio handled
// per second of wall time). Run the engine_bench program of a release build.
#include "EngineTestSupport.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <vector>

namespace {

constexpr int32_t rate = 48000;

// The recording is written once, before the loop, so that only the analysis is timed. The wall
// time is summed by hand because the counter needs it in seconds.
void AnalyzeFile60s(benchmark::State& state) {
    brv_test::TempDir dir;
    const std::string pcm = dir.file("song.pcm");
    const std::string out = dir.file("song.signals");
    brv_test::writePcm(pcm, brv_test::kicks(rate, 60, brv_test::every(0.5, 119)));
    double wall = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(brv_signals_analyze_file(pcm.c_str(), rate, out.c_str()));
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Ten passes in 2 s of wall time give 60 * 10 / 2 = 300 times real time.
    state.counters["x_realtime"] = 60.0 * static_cast<double>(state.iterations()) / wall;
}
// Real time rather than CPU time decides how many passes run, since the analysis also reads and
// writes files.
BENCHMARK(AnalyzeFile60s)->Unit(benchmark::kMillisecond)->UseRealTime();

void PushAndReadPerBlock(benchmark::State& state) {
    const std::vector<float> music = brv_test::kicks(rate, 10, brv_test::every(0.5, 19));
    brv_audio_source_start("bench", rate);
    std::size_t at = 0;
    brv_audio_state reading{};
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Starts over before a block would run past the end, so each push has 1024 real samples
        // and a shorter tail is skipped.
        if (at + 1024 > music.size()) {
            at = 0;
        }
        brv_audio_source_push("bench", music.data() + at, 1024);
        brv_audio_source_read("bench", &reading);
        benchmark::DoNotOptimize(reading);
        at += 1024;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    brv_audio_source_stop("bench");
    // The literal must be a double: 1024 / 48000 in integers is 0, while a block is about 0.0213 s
    // of audio.
    state.counters["x_realtime"] = 1024.0 / rate * static_cast<double>(state.iterations()) / wall;
}
BENCHMARK(PushAndReadPerBlock)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
