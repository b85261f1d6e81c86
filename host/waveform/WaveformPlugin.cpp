/*
 * Decodes the first audio track of a file, either into a file of raw samples or into a list of
 * peaks. Arguments are checked as the call comes in, then a pool job opens the decoder and pulls
 * chunks until the end, looking at the stop flag after each one. The two differ on a decode error
 * midway: pcm() gives up, as its output must be whole, while peaks() returns what it has.
 */
#include "WaveformPlugin.h"

#include "VideoDecoder.h"

#include <QDebug>
#include <QFile>

#include <algorithm>
#include <bit>
#include <cmath>

namespace brivon::host {

namespace {

// pcm() writes the floats as they lie in memory, so the file's byte order is the machine's.
static_assert(std::endian::native == std::endian::little, "the PCM file is little-endian");

constexpr int minPeakCount = 16;
constexpr int maxPeakCount = 4000;

// Asks for the first audio track alone, as mono at `rate`; both callers turn a DecodeError from
// here into an empty result.
std::unique_ptr<VideoDecoder> openAudio(const QString& path, int rate) {
    return VideoDecoder::open(path.toStdString(),
                              {.video = false, .audio = true, .audioRate = rate, .audioChannels = 1, .firstAudioTrack = true});
}

}  // namespace

WaveformPlugin::WaveformPlugin(ui::Messenger hostMessenger)
    : workers_(threadCount, QStringLiteral("[brivon] falha ao ler o som de um arquivo:")),
      channel_(channelName, std::move(hostMessenger)) {
    channel_.setMethodCallHandler([this](ui::MethodCall call, ui::MethodResponder respond) { handle(call, respond); });
}

void WaveformPlugin::handle(const ui::MethodCall& call, const ui::MethodResponder& respond) {
    const std::optional<QString> path = call.arguments.value("path").asString();
    if (call.method == "pcm") {
        const std::optional<QString> out = call.arguments.value("out").asString();
        if (!path || !out) return respond.notImplemented();
        // Both jobs hold the pool's stop flag themselves and call static methods, so neither needs
        // `this`.
        workers_.answerLater(respond, [path = *path, out = *out, stop = workers_.stopping()]() -> ui::ChannelValue {
            const std::optional<int> rate = pcm(path, out, *stop);
            if (!rate) return {};
            return ui::ChannelValue::Map{{"sampleRate", *rate}};
        });
    } else if (call.method == "peaks") {
        if (!path) return respond.notImplemented();
        workers_.answerLater(respond, [path = *path, count = peakCount(call.arguments.value("count")),
                                       stop = workers_.stopping()]() -> ui::ChannelValue {
            const std::optional<Peaks> result = peaks(path, count, *stop);
            if (!result) return {};
            ui::ChannelValue::List values(result->peaks.begin(), result->peaks.end());
            return ui::ChannelValue::Map{{"duration", result->durationSeconds}, {"peaks", std::move(values)}};
        });
    } else {
        respond.notImplemented();
    }
}

int WaveformPlugin::peakCount(const ui::ChannelValue& requested) {
    const std::optional<std::int64_t> count = requested.asInt();
    if (!count) return defaultPeakCount;
    // Clamped as 64 bits before the cast, so that a huge count becomes 4000 instead of wrapping.
    return static_cast<int>(std::clamp<std::int64_t>(*count, minPeakCount, maxPeakCount));
}

std::optional<int> WaveformPlugin::pcm(const QString& path, const QString& out, const std::atomic_bool& stop) {
    std::unique_ptr<VideoDecoder> decoder;
    try {
        decoder = openAudio(path, pcmRate);
    } catch (const DecodeError&) {
        return std::nullopt;
    }
    // Opened only once the decoder has accepted the input, so an unreadable source leaves an
    // existing `out` untouched.
    QFile file(out);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return std::nullopt;
    try {
        while (decoder->next() != VideoDecoder::Item::end) {
            if (stop.load(std::memory_order_relaxed)) return std::nullopt;
            const std::vector<float>& samples = decoder->audioSamples();
            const auto bytes = static_cast<qint64>(samples.size() * sizeof(float));
            // A short write would hand the analysis a truncated track as if it were whole.
            if (file.write(reinterpret_cast<const char*>(samples.data()), bytes) != bytes) return std::nullopt;
        }
    } catch (const DecodeError&) {
        return std::nullopt;
    }
    // QFile buffers its writes, so a full disk may show up only here.
    if (!file.flush()) return std::nullopt;
    return pcmRate;
}

std::optional<WaveformPlugin::Peaks> WaveformPlugin::peaks(const QString& path, int count, const std::atomic_bool& stop) {
    // Direct callers skip peakCount(), and the division below needs a count above zero.
    count = std::clamp(count, minPeakCount, maxPeakCount);
    std::unique_ptr<VideoDecoder> decoder;
    try {
        decoder = openAudio(path, peaksRate);
    } catch (const DecodeError&) {
        return std::nullopt;
    }
    const double duration = static_cast<double>(decoder->durationUs()) / 1e6;
    const double expectedSamples = duration * peaksRate;
    // A duration too large to count in samples is treated as unknown.
    const std::int64_t expected =
        std::isfinite(expectedSamples) && expectedSamples < 9e18 ? static_cast<std::int64_t>(expectedSamples) : 0;
    // For 10 s and 1000 buckets, 220500 / 1000 gives 220 samples per bucket. With no known length
    // each of the first samples gets a bucket of its own and the rest share the last.
    const std::int64_t perBucket = expected < 1 ? 1 : std::max<std::int64_t>(1, expected / count);

    std::vector<float> buckets(static_cast<std::size_t>(count), 0.0f);
    std::int64_t index = 0;
    try {
        while (decoder->next() != VideoDecoder::Item::end) {
            if (stop.load(std::memory_order_relaxed)) return std::nullopt;
            for (const float sample : decoder->audioSamples()) {
                // The remainder of that division lands here too: in the same example the last
                // bucket takes 720 samples, its own 220 and 500 left over.
                const std::int64_t bucket = std::min<std::int64_t>(index / perBucket, count - 1);
                buckets[static_cast<std::size_t>(bucket)] = std::max(buckets[static_cast<std::size_t>(bucket)], std::abs(sample));
                ++index;
            }
        }
    } catch (const DecodeError&) {
        // What was read so far still draws.
    }
    Peaks result{.durationSeconds = std::isfinite(duration) ? duration : 0};
    result.peaks.reserve(buckets.size());
    // Decoded floats can exceed full scale, while a peak must stay within 0..1.
    for (const float peak : buckets) result.peaks.push_back(std::min(1.0, static_cast<double>(peak)));
    return result;
}

}  // namespace brivon::host
