#include "ExportAudioMix.h"

#include "VideoDecoder.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brivon::host {

qint64 ExportAudioMix::framesOf(qint64 ms) {
    // Far beyond any real length, and still far from overflowing when two are added.
    constexpr double limit = 1e15;
    return static_cast<qint64>(std::clamp(static_cast<double>(ms) / 1000.0 * rate, -limit, limit));
}

qint64 ExportAudioMix::lengthMs(const std::vector<ExportAudioClip>& clips) {
    qint64 longest = 0;
    for (const ExportAudioClip& clip : clips) {
        const qint64 end = clip.lengthMs > std::numeric_limits<qint64>::max() - clip.startMs
                               ? std::numeric_limits<qint64>::max()
                               : clip.startMs + clip.lengthMs;
        longest = std::max(longest, end);
    }
    return longest;
}

std::vector<float> ExportAudioMix::mix(const std::vector<ExportAudioClip>& clips, qint64 limitMs,
                                       const std::atomic_bool& stop) {
    const qint64 total = framesOf(std::min(lengthMs(clips), std::max<qint64>(limitMs, 0)));
    if (total <= 0) return {};
    std::vector<float> mixed(static_cast<std::size_t>(total) * 2, 0.0f);
    for (const ExportAudioClip& clip : clips) {
        if (stop.load(std::memory_order_relaxed)) return {};
        if (clip.path) addClip(mixed, clip, stop);
    }
    for (float& sample : mixed) sample = std::clamp(sample, -1.0f, 1.0f);
    return mixed;
}

void ExportAudioMix::addClip(std::vector<float>& mixed, const ExportAudioClip& clip, const std::atomic_bool& stop) {
    const qint64 total = static_cast<qint64>(mixed.size() / 2);
    const qint64 start = framesOf(clip.startMs);
    const qint64 end = std::min(framesOf(clip.startMs) + framesOf(std::max<qint64>(clip.lengthMs, 0)), total);
    if (end <= start) return;
    const qint64 skip = framesOf(clip.skipMs);
    const qint64 fadeIn = framesOf(clip.fadeInMs);
    const qint64 fadeOut = framesOf(clip.fadeOutMs);
    const qint64 clipLength = framesOf(clip.clipLengthMs.value_or(clip.lengthMs + clip.skipMs));
    const float volume = static_cast<float>(clip.volume);
    const qint64 readFrom = framesOf(clip.fileOffsetMs) + skip;

    std::unique_ptr<VideoDecoder> decoder;
    try {
        decoder = VideoDecoder::open(clip.path->toStdString(), {.video = false,
                                                                 .audio = true,
                                                                 .audioRate = rate,
                                                                 .audioChannels = 2,
                                                                 .firstAudioTrack = true});
        if (!decoder->hasAudio()) return;
        if (readFrom > 0) decoder->seek(readFrom * 1'000'000 / rate);
    } catch (const DecodeError&) {
        return;
    }

    qint64 pos = start;
    bool started = readFrom <= 0;
    try {
        while (pos < end && !stop.load(std::memory_order_relaxed)) {
            if (decoder->next() == VideoDecoder::Item::end) break;
            const std::vector<float>& samples = decoder->audioSamples();
            const qint64 frames = static_cast<qint64>(samples.size() / 2);
            qint64 first = 0;
            if (!started) {
                // After the seek, the samples before the clip's read position are passed over.
                const qint64 chunkStart = std::llround(static_cast<double>(decoder->audioTimeUs()) * rate / 1e6);
                first = std::clamp(readFrom - chunkStart, qint64(0), frames);
                if (first == frames) continue;
                started = true;
            }
            for (qint64 i = first; i < frames && pos < end; ++i, ++pos) {
                const qint64 rel = skip + pos - start;
                float gain = fadeIn < 1 || rel >= fadeIn ? 1.0f : static_cast<float>(rel) / static_cast<float>(fadeIn);
                const qint64 left = clipLength - rel;
                if (fadeOut > 0 && left < fadeOut)
                    gain = std::min(gain, static_cast<float>(std::max<qint64>(left, 0)) / static_cast<float>(fadeOut));
                const float k = volume * gain;
                mixed[static_cast<std::size_t>(2 * pos)] += k * samples[static_cast<std::size_t>(2 * i)];
                mixed[static_cast<std::size_t>(2 * pos + 1)] += k * samples[static_cast<std::size_t>(2 * i + 1)];
            }
        }
    } catch (const DecodeError&) {
        // A file that cannot be read further leaves the rest of its clip silent.
    }
}

}  // namespace brivon::host
