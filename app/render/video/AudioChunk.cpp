#include "AudioChunk.h"

#include <algorithm>
#include <cstring>

namespace brivon {

namespace {

// Sound this far from the clock is dropped or waited for.
constexpr qint64 audioSlackUs = 40'000;

}  // namespace

void takeDueAudio(std::deque<AudioChunk>& chunks, qint64 atUs, float* mix, qint64 frames, int channels, int rate) {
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
}

}  // namespace brivon
