// The live camera preview of one frame, on the calling thread (one core).
#include "GeneratedCamera.h"

#include <benchmark/benchmark.h>

namespace {

void previewOf(benchmark::State& state, int width, int height, bool bgra) {
    brivon::CameraFrame frame = brivon::testing::generatedFrame(width, height, bgra);
    // Busy picture content, as a camera gives, so the JPEG encoder does real work.
    for (QByteArray& plane : frame.planes)
        for (qsizetype i = 0; i < plane.size(); ++i) plane[i] = char((i * 7 + (i >> 6) * 13 + (i >> 11) * 29) & 0xFF);
    for (auto _ : state) {
        auto preview = brivon::encodePreview(frame);
        benchmark::DoNotOptimize(preview);
    }
}

}  // namespace

BENCHMARK_CAPTURE(previewOf, i420_1920x1080, 1920, 1080, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(previewOf, bgra_1920x1080, 1920, 1080, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(previewOf, i420_3840x2160, 3840, 2160, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(previewOf, bgra_3840x2160, 3840, 2160, true)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
