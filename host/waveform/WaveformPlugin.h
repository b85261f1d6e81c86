#pragma once

#include "ChannelWorkPool.h"

#include "uiengine/Messenger.h"
#include "uiengine/MethodChannel.h"

#include <QString>

#include <atomic>
#include <optional>
#include <vector>

namespace brivon::host {

// The host's end of "app.brivon/waveform": "pcm" writes a file's first audio track as raw mono
// float samples for the engine's offline analysis, "peaks" gives a short envelope of it for
// drawing. The work runs on the plugin's own two threads, so that long decodes hold up no other
// background work; calls are validated and answered on the main thread, and every failure is a
// null answer. Installed on an engine's host end for as long as it lives.
class WaveformPlugin {
public:
    static constexpr char channelName[] = "app.brivon/waveform";
    static constexpr int pcmRate = 44100;
    static constexpr int peaksRate = 22050;
    static constexpr int defaultPeakCount = 1000;

    struct Peaks {
        // The whole file's duration.
        double durationSeconds = 0;
        // One per bucket, each 0..1.
        std::vector<double> peaks;
    };

    static constexpr int threadCount = 2;

    explicit WaveformPlugin(ui::Messenger hostMessenger);
    // Calls still waiting get no answer; queued decodes are dropped and running ones stop at their
    // next decoded chunk.
    ~WaveformPlugin() = default;
    WaveformPlugin(const WaveformPlugin&) = delete;
    WaveformPlugin& operator=(const WaveformPlugin&) = delete;

    // Writes the first audio track of `path` to `out` (replaced) as little-endian 32-bit floats,
    // mono at pcmRate; the rate, or none when the file has no audio, cannot be read to its end or
    // `out` cannot be written. What was written stays in `out` either way.
    // A raised `stop` ends the decode early with none.
    static std::optional<int> pcm(const QString& path, const QString& out, const std::atomic_bool& stop = neverStop);

    // `count` buckets of the first audio track at peaksRate, each holding the largest magnitude of
    // its samples; samples past the expected length land in the last bucket. A read that stops
    // early keeps what it filled. None when the file has no audio or cannot be opened.
    static std::optional<Peaks> peaks(const QString& path, int count, const std::atomic_bool& stop = neverStop);

    // The bucket count asked for: a whole number raised to 16 and lowered to 4000, else 1000.
    static int peakCount(const ui::ChannelValue& requested);

    static inline const std::atomic_bool neverStop{false};

private:
    void handle(const ui::MethodCall& call, const ui::MethodResponder& respond);

    // Outlives the channel's handler: running decodes stop only once no call can come in.
    ChannelWorkPool workers_;
    ui::MethodChannel channel_;
};

}  // namespace brivon::host
