/*
 * Picks the channels a source listens to and averages them into one mono sample per frame.
 */
#include "AudioRoute.h"

#include <cstddef>

namespace brivon::host {

std::vector<int> AudioRoute::resolve(const std::vector<int>& requested, int count) {
    std::vector<int> kept;
    for (const int channel : requested)
        if (channel >= 0 && channel < count) kept.push_back(channel);
    if (kept.empty())
        for (int channel = 0; channel < count; ++channel) kept.push_back(channel);
    return kept;
}

void AudioRoute::mix(const float* interleaved, int frames, int count, std::vector<float>& scratch) const {
    if (frames <= 0 || channels.empty()) return;
    if (scratch.size() < std::size_t(frames)) scratch.resize(std::size_t(frames));
    // Dividing by the list's length lets a repeated channel weigh more: channels {0, 1, 1} over a
    // frame (0.2, 0.8) give 1.8 / 3 = 0.6.
    const float share = 1.0f / float(channels.size());
    for (int i = 0; i < frames; ++i) {
        const float* frame = interleaved + std::size_t(i) * std::size_t(count);
        float sum = 0;
        // Indices are not checked here; they must already lie below `count`, as resolve leaves
        // them.
        for (const int channel : channels) sum += frame[channel];
        scratch[std::size_t(i)] = sum * share;
    }
}

}  // namespace brivon::host
