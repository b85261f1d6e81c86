#pragma once

#include "model/Duration.h"

#include <cstdint>
#include <optional>

namespace brivon {

// The transport: the playhead, whether the clock runs and whether it wraps at the end. No value
// equality on purpose: every tick is a new state that every watcher hears.
struct PlaybackState {
    // Never negative.
    Duration time{0};
    bool playing = false;
    bool loop = true;
    // Where the clock last started running from (play, a seek, a wrap at the end): up to here the
    // playhead jumped, from here it runs.
    Duration origin{0};
    // How many times the clock has started from an origin, so that two runs from the same place
    // (every wrap of a loop) can be told apart.
    std::uint64_t runs = 0;

    struct Changes {
        std::optional<Duration> time;
        std::optional<bool> playing;
        std::optional<bool> loop;
        std::optional<Duration> origin;
        std::optional<std::uint64_t> runs;
    };
    PlaybackState copyWith(const Changes& changes) const {
        return {.time = changes.time.value_or(time),
                .playing = changes.playing.value_or(playing),
                .loop = changes.loop.value_or(loop),
                .origin = changes.origin.value_or(origin),
                .runs = changes.runs.value_or(runs)};
    }
};

}  // namespace brivon
