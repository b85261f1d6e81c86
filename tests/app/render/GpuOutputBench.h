#pragma once

// The host's GPU output renderer in the render benchmark: the same output state as a GPU output
// window gets it.
#include <QString>

#include <functional>

namespace brivon::bench {

// Registers "gpuCold", "gpuWarm" (setState, then drawFrame into a 1920 × 1080 framebuffer of an
// OpenGL 3.3 core context) and "gpuThreeWindows" (three 1920 × 1080 output windows at once).
// `quietOthers` runs before each of them: it stops work of other benchmarks that would share the
// machine, such as their videos.
void registerGpuOutputBenchmarks(const QString& state, const QString& mediaRoot, std::function<void()> quietOthers);

// A warm frame of the state saved as a PNG file.
void saveGpuOutputFrame(const QString& state, const QString& mediaRoot, const QString& file);

}  // namespace brivon::bench
