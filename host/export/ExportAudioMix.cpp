/*
 * Mixes clips piece by piece. The constructor turns clip times into mix frames and makes a Voice
 * for each clip that can sound; next() then lets the voices add their share to one zeroed stereo
 * buffer. A voice opens its file when the mix first reaches it, keeps samples decoded beyond the
 * piece for the following call, and closes at its end. Positions only move forward, so pieces come
 * out in order; mix() takes the same path in a single call.
 */
#include "ExportAudioMix.h"

#include "VideoDecoder.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brivon::host {

// One clip in the mix: where it sounds, in frames of the mix, and its file while it is read.
struct ExportAudioMix::Voice {
    QString path;
    qint64 start = 0;
    qint64 end = 0;
    qint64 skip = 0;
    qint64 fadeIn = 0;
    qint64 fadeOut = 0;
    qint64 clipLength = 0;
    // The file position, in frames at the mix rate, of the first sample to be heard.
    qint64 readFrom = 0;
    float volume = 1;

    std::unique_ptr<VideoDecoder> decoder;
    bool opened = false;
    bool done = false;
    // False while decoded samples still lie before `readFrom` and have to be dropped.
    bool started = false;
    // The next frame of the mix this clip adds to.
    qint64 at = 0;
    // Decoded samples not mixed yet, from `pendingAt` on.
    std::vector<float> pending;
    // Counted in frames, so it is doubled to index the interleaved `pending`.
    std::size_t pendingAt = 0;

    void open() {
        opened = true;
        started = readFrom <= 0;
        try {
            decoder = VideoDecoder::open(path.toStdString(), {.video = false,
                                                               .audio = true,
                                                               .audioRate = rate,
                                                               .audioChannels = 2,
                                                               .firstAudioTrack = true});
            if (!decoder->hasAudio()) return close();
            // The seek takes microseconds: frame 22050 becomes 500000. decodeMore() trims what
            // arrives from before that point.
            if (readFrom > 0) decoder->seek(readFrom * 1'000'000 / rate);
        } catch (const DecodeError&) {
            close();
        }
    }

    // Final for this voice: with `done` set, addTo() returns at once and the file is not opened
    // again.
    void close() {
        done = true;
        decoder.reset();
        pending.clear();
        pendingAt = 0;
    }

    // More samples into `pending`; false at the end of what can be read.
    bool decodeMore() {
        try {
            for (;;) {
                if (decoder->next() == VideoDecoder::Item::end) return false;
                const std::vector<float>& samples = decoder->audioSamples();
                const qint64 frames = static_cast<qint64>(samples.size() / 2);
                qint64 first = 0;
                if (!started) {
                    // After the seek, the samples before the clip's read position are passed over.
                    const qint64 chunkStart = std::llround(static_cast<double>(decoder->audioTimeUs()) * rate / 1e6);
                    // With `readFrom` 22050, a chunk of 1024 frames at 21000 is dropped whole, and
                    // the next one at 22024 loses its first 26 frames. A chunk that begins later
                    // is kept entire.
                    first = std::clamp(readFrom - chunkStart, qint64(0), frames);
                    if (first == frames) continue;
                    started = true;
                }
                // Replaces the old samples, so this is called only once they are used up.
                pending.assign(samples.begin() + 2 * first, samples.end());
                pendingAt = 0;
                if (!pending.empty()) return true;
            }
        } catch (const DecodeError&) {
            // A file that cannot be read further leaves the rest of its clip silent.
            return false;
        }
    }

    // Adds this clip's part of [from, from + frames) to `out`.
    void addTo(std::vector<float>& out, qint64 from, qint64 frames, const std::atomic_bool& stop) {
        const qint64 until = std::min(from + frames, end);
        // A clip the mix has not reached yet returns here, before its file is opened.
        if (done || until <= start) return;
        if (!opened) open();
        // `done` is tested again because open() may just have closed the voice.
        while (!done && at < until && !stop.load(std::memory_order_relaxed)) {
            if (pendingAt >= pending.size() / 2 && !decodeMore()) {
                close();
                break;
            }
            const qint64 available = static_cast<qint64>(pending.size() / 2 - pendingAt);
            const qint64 count = std::min(available, until - at);
            for (qint64 i = 0; i < count; ++i, ++at) {
                // Counted from the clip's own beginning, skipped part included, so a fade cut by
                // the export's start goes on from the middle: with a skip of 44100 and a fade-in
                // of 88200, the first frame heard has gain 0.5.
                const qint64 rel = skip + at - start;
                float gain = fadeIn < 1 || rel >= fadeIn ? 1.0f : static_cast<float>(rel) / static_cast<float>(fadeIn);
                // With 22050 frames left of a 44100-frame fade-out the gain is 0.5. Where both
                // fades overlap the smaller gain counts, and beyond the clip's length it is 0.
                const qint64 left = clipLength - rel;
                if (fadeOut > 0 && left < fadeOut)
                    gain = std::min(gain, static_cast<float>(std::max<qint64>(left, 0)) / static_cast<float>(fadeOut));
                const float k = volume * gain;
                const std::size_t source = 2 * (pendingAt + static_cast<std::size_t>(i));
                const auto target = static_cast<std::size_t>(2 * (at - from));
                out[target] += k * pending[source];
                out[target + 1] += k * pending[source + 1];
            }
            pendingAt += static_cast<std::size_t>(count);
        }
        if (at >= end) close();
    }
};

qint64 ExportAudioMix::framesOf(qint64 ms) {
    // Far beyond any real length, and still far from overflowing when two are added.
    constexpr double limit = 1e15;
    // Clamped while still a double, since converting one outside the integer's range is undefined.
    // 5 ms is 220.5 frames and gives 220.
    return static_cast<qint64>(std::clamp(static_cast<double>(ms) / 1000.0 * rate, -limit, limit));
}

qint64 ExportAudioMix::lengthMs(const std::vector<ExportAudioClip>& clips) {
    qint64 longest = 0;
    for (const ExportAudioClip& clip : clips) {
        // Compared by subtraction so that the sum cannot overflow; a start from read() is at least
        // 0, which keeps the subtraction in range too.
        const qint64 end = clip.lengthMs > std::numeric_limits<qint64>::max() - clip.startMs
                               ? std::numeric_limits<qint64>::max()
                               : clip.startMs + clip.lengthMs;
        longest = std::max(longest, end);
    }
    return longest;
}

std::vector<float> ExportAudioMix::mix(const std::vector<ExportAudioClip>& clips, qint64 limitMs,
                                       const std::atomic_bool& stop) {
    // A negative limit counts as 0 and gives an empty mix. Clips ending at 12000 ms with a limit
    // of 10000 give 441000 frames.
    const qint64 total = framesOf(std::min(lengthMs(clips), std::max<qint64>(limitMs, 0)));
    if (total <= 0) return {};
    ExportAudioMix mixer(clips);
    return mixer.next(total, stop);
}

ExportAudioMix::ExportAudioMix(const std::vector<ExportAudioClip>& clips) : length_(framesOf(lengthMs(clips))) {
    for (const ExportAudioClip& clip : clips) {
        // Such a clip makes no sound, but `length_` already counts it, so its time is mixed as
        // silence.
        if (!clip.path) continue;
        auto voice = std::make_unique<Voice>();
        voice->path = *clip.path;
        voice->start = framesOf(clip.startMs);
        // The parts are truncated separately: 5 ms + 5 ms ends at 440, while `length_` for 10 ms
        // is 441.
        voice->end = framesOf(clip.startMs) + framesOf(std::max<qint64>(clip.lengthMs, 0));
        if (voice->end <= voice->start) continue;
        voice->skip = framesOf(clip.skipMs);
        voice->fadeIn = framesOf(clip.fadeInMs);
        voice->fadeOut = framesOf(clip.fadeOutMs);
        voice->clipLength = framesOf(clip.clipLengthMs.value_or(clip.lengthMs + clip.skipMs));
        voice->volume = static_cast<float>(clip.volume);
        // An offset of 2000 ms with a skip of 500 ms reads from 88200 + 22050 = 110250.
        voice->readFrom = framesOf(clip.fileOffsetMs) + voice->skip;
        voice->at = voice->start;
        voices_.push_back(std::move(voice));
    }
}

// Defined here because destroying the voices needs the complete Voice type, which the header only
// declares.
ExportAudioMix::~ExportAudioMix() = default;

std::vector<float> ExportAudioMix::next(qint64 frame, const std::atomic_bool& stop) {
    frame = std::min(frame, length_);
    if (frame <= position_) return {};
    const qint64 frames = frame - position_;
    std::vector<float> out(static_cast<std::size_t>(frames) * 2, 0.0f);
    for (const std::unique_ptr<Voice>& voice : voices_) {
        if (stop.load(std::memory_order_relaxed)) return {};
        voice->addTo(out, position_, frames, stop);
    }
    if (stop.load(std::memory_order_relaxed)) return {};
    // Limited only after all voices are summed, so that they can offset each other: 0.8 + 0.7 -
    // 0.6 stays 0.9, where limiting at each step would give 0.4.
    for (float& sample : out) sample = std::clamp(sample, -1.0f, 1.0f);
    position_ = frame;
    return out;
}

}  // namespace brivon::host
