#pragma once

#include "AudioOutputFeed.h"

#include <QtGlobal>

#include <cstddef>
#include <deque>
#include <utility>
#include <vector>

namespace brivon {

// Decoded sound waiting for the output: interleaved samples from `timeUs` on, of which the first
// `offset` frames were played already.
struct AudioChunk {
    qint64 timeUs = 0;
    std::vector<float> samples;
    std::size_t offset = 0;
};

// Each chunk's start and end in microseconds, in order.
std::vector<std::pair<qint64, qint64>> soundSpans(const std::deque<AudioChunk>& chunks, int channels, int rate);

// Copies into `mix` (frames × channels, zeroed by the caller) the queued sound due from `atUs` on:
// sound the clock has passed is dropped, sound not yet due leaves silence before it, so the output
// stays in step with a clock it does not drive. Gives how many frames that filled before the
// queued sound ran out (all of them when it did not).
qint64 takeDueAudio(std::deque<AudioChunk>& chunks, qint64 atUs, float* mix, qint64 frames, int channels, int rate);

// What a feed's fill remembers between pulls: the player's cut it has seen last, and whether it
// waits for the sound of a new place.
struct SoundCursor {
    quint64 cuts = 0;
    bool waiting = false;
    qint64 waitingSinceUs = 0;
    // How far ahead of the clock's place the sound written last began (behind: negative).
    qint64 leadUs = 0;
};

// A player's fill, with its lock held: after a cut (a seek or a start: `cuts` moved on), on a
// new stream or on one that ran dry, what the output holds ahead is dropped and nothing is
// written until the sound of the clock's place is decoded, so the new place is heard from its
// start rather than skipped by the output's latency; otherwise the sound due at the clock plus
// the output's latency. For as long as it would wait, the new place's sound is written only as
// far as it is decoded, never followed by silence. Silence while the clock stands.
AudioOutputFeed::Filled fillFromQueue(std::deque<AudioChunk>& chunks, SoundCursor& cursor, quint64 cuts, qint64 clockUs,
                                      bool playing, const AudioOutputFeed::Pull& pull);

}  // namespace brivon
