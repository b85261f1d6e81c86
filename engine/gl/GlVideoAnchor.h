#pragma once

#include <cstdint>
#include <optional>

namespace brivon {

// Where a video of the output states is: the position a state gave it, run on from the moment that
// value arrived. A playing state's position changes only at the instant it is true (a step of the
// playhead, play, a seek), so a state that repeats the values keeps the anchor it had.
struct GlVideoAnchor {
    std::int64_t positionUs = 0;
    double speed = 1;
    bool playing = false;
    // When the values arrived, on the renderer's clock.
    std::int64_t sinceUs = 0;

    // The anchor after a state that gives these values at `nowUs`.
    static GlVideoAnchor next(const std::optional<GlVideoAnchor>& before, std::int64_t positionUs, double speed,
                              bool playing, std::int64_t nowUs) {
        if (before && before->positionUs == positionUs && before->speed == speed && before->playing == playing)
            return *before;
        return {positionUs, speed, playing, nowUs};
    }

    // The position at `nowUs`: still unless playing at a speed above 0.
    std::int64_t positionAt(std::int64_t nowUs) const {
        if (!playing || !(speed > 0) || nowUs <= sinceUs) return positionUs;
        return positionUs + static_cast<std::int64_t>(static_cast<double>(nowUs - sinceUs) * speed);
    }
};

}  // namespace brivon
