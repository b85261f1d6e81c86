/*
 * Makes an edited copy of a track, leaving the original record as it was.
 */
#include "AudioTrack.h"

#include "Finite.h"

namespace brivon {

AudioTrack::Ptr AudioTrack::copyWith(const Changes& changes) const {
    AudioTrack next = *this;
    if (changes.name) next.name = *changes.name;
    if (changes.clips) next.clips = *changes.clips;
    if (changes.muted) next.muted = *changes.muted;
    next.volume = finiteOr(changes.volume, volume);
    // Tested first because assigning an absent input would clear the one the track has.
    if (changes.input) next.input = changes.input;
    return make(std::move(next));
}

}  // namespace brivon
