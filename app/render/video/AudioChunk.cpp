#include "AudioChunk.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace brivon {

namespace {

// Sound this far from the clock is dropped or waited for.
constexpr qint64 audioSlackUs = 40'000;
// A new place whose sound does not come within this much of the clock plays on without it.
constexpr qint64 soundWaitUs = 300'000;

// Where the chunk's sound not played yet begins.
qint64 dueFromUs(const AudioChunk& chunk) {
    return chunk.timeUs + static_cast<qint64>(chunk.offset) * 1'000'000 / AudioOutputFeed::rate;
}

qint64 chunkEndUs(const AudioChunk& chunk) {
    const auto frames = static_cast<qint64>(chunk.samples.size() / AudioOutputFeed::channels);
    return chunk.timeUs + frames * 1'000'000 / AudioOutputFeed::rate;
}

}  // namespace

std::vector<std::pair<qint64, qint64>> soundSpans(const std::deque<AudioChunk>& chunks, int channels, int rate) {
    std::vector<std::pair<qint64, qint64>> spans;
    if (rate <= 0 || channels <= 0) return spans;
    for (const AudioChunk& chunk : chunks) {
        const auto frames = static_cast<qint64>(chunk.samples.size() / static_cast<std::size_t>(channels));
        spans.emplace_back(chunk.timeUs, chunk.timeUs + frames * 1'000'000 / rate);
    }
    return spans;
}

qint64 takeDueAudio(std::deque<AudioChunk>& chunks, qint64 atUs, float* mix, qint64 frames, int channels, int rate) {
    qint64 written = 0;
    qint64 at = atUs;
    while (written < frames && !chunks.empty()) {
        AudioChunk& chunk = chunks.front();
        const std::size_t total = chunk.samples.size() / static_cast<std::size_t>(channels);
        const qint64 chunkAt = chunk.timeUs + static_cast<qint64>(chunk.offset) * 1'000'000 / rate;
        if (chunk.offset >= total) {
            chunks.pop_front();
            continue;
        }
        if (chunkAt < at - audioSlackUs) {
            // Behind the clock: skip ahead.
            const auto skip = static_cast<std::size_t>((at - chunkAt) * rate / 1'000'000);
            chunk.offset = std::min(total, chunk.offset + std::max<std::size_t>(skip, 1));
            continue;
        }
        if (chunkAt > at + audioSlackUs) {
            // Ahead of the clock: silence until it is due.
            const qint64 gap = std::min<qint64>(frames - written, (chunkAt - at) * rate / 1'000'000);
            written += gap;
            at += gap * 1'000'000 / rate;
            continue;
        }
        const auto n = std::min<std::size_t>(total - chunk.offset, static_cast<std::size_t>(frames - written));
        std::memcpy(mix + written * channels, chunk.samples.data() + chunk.offset * static_cast<std::size_t>(channels),
                    n * static_cast<std::size_t>(channels) * sizeof(float));
        chunk.offset += n;
        written += static_cast<qint64>(n);
        at += static_cast<qint64>(n) * 1'000'000 / rate;
    }
    return written;
}

AudioOutputFeed::Filled fillFromQueue(std::deque<AudioChunk>& chunks, SoundCursor& cursor, quint64 cuts, qint64 clockUs,
                                      bool playing, const AudioOutputFeed::Pull& pull) {
    AudioOutputFeed::Filled filled;
    if (pull.fresh || cuts != cursor.cuts) {
        filled.cut = !pull.fresh;
        if (filled.cut) filled.leadBeforeCutUs = std::max<qint64>(0, cursor.leadUs);
        cursor = {.cuts = cuts, .waiting = true, .waitingSinceUs = clockUs};
    }
    if (!playing) return filled;
    // Nothing written since the cut: only the device's own latency is ahead.
    const qint64 atUs = clockUs + (cursor.waiting ? pull.latencyAfterCutUs : pull.latencyUs);
    if (cursor.waiting) {
        // Sound that ends before the clock's place is dropped below: it does not end the wait.
        const bool there = std::any_of(chunks.begin(), chunks.end(), [&](const AudioChunk& chunk) { return chunkEndUs(chunk) > atUs; });
        if (!there && clockUs - cursor.waitingSinceUs < soundWaitUs) {
            filled.written = false;
            return filled;
        }
        cursor.waiting = false;
        // Starts exactly at the clock's place, as the picture does, not anywhere within the slack:
        // a start behind it would be skipped later, in the middle of the sound.
        while (!chunks.empty() && chunkEndUs(chunks.front()) <= atUs) chunks.pop_front();
        if (!chunks.empty()) {
            AudioChunk& first = chunks.front();
            const std::size_t total = first.samples.size() / AudioOutputFeed::channels;
            if (const qint64 behindUs = atUs - first.timeUs; behindUs > 0)
                first.offset = std::min(total, std::max(first.offset, static_cast<std::size_t>(behindUs * AudioOutputFeed::rate / 1'000'000)));
        }
    }
    // Within the slack the sound goes on where it is; beyond it, it is put back at the clock's place.
    const qint64 offsetUs = chunks.empty() ? 0 : dueFromUs(chunks.front()) - atUs;
    cursor.leadUs = std::abs(offsetUs) <= audioSlackUs ? offsetUs : 0;
    const qint64 taken = takeDueAudio(chunks, atUs, pull.mix, pull.frames, AudioOutputFeed::channels, AudioOutputFeed::rate);
    // Right after a cut the output asks for all it holds ahead at once, more than a player may
    // have decoded of the new place by then: silence after that sound would be heard as a gap.
    if (taken < pull.frames && clockUs - cursor.waitingSinceUs < soundWaitUs) {
        filled.frames = taken;
        filled.written = taken > 0;
    } else if (taken < pull.frames) {
        filled.starved = true;
    }
    return filled;
}

}  // namespace brivon
