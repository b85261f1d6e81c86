#pragma once

#include <QtGlobal>

#include <cstddef>
#include <deque>
#include <vector>

namespace brivon {

// Decoded sound waiting for the output: interleaved samples from `timeUs` on, of which the first
// `offset` frames were played already.
struct AudioChunk {
    qint64 timeUs = 0;
    std::vector<float> samples;
    std::size_t offset = 0;
};

// Copies into `mix` (frames × channels, zeroed by the caller) the queued sound due from `atUs` on:
// sound the clock has passed is dropped, sound not yet due leaves silence before it, so the output
// stays in step with a clock it does not drive.
void takeDueAudio(std::deque<AudioChunk>& chunks, qint64 atUs, float* mix, qint64 frames, int channels, int rate);

}  // namespace brivon
