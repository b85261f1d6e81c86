#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

namespace brivon {

// Where a video of the output states is: the position a state gave it, run on from the moment that
// value arrived. A playing state's position changes only at the instant it is true (a step of the
// playhead, play, a seek), so a state that repeats the values keeps the anchor it had. Shared by
// every renderer that steers its own players from the output states.
struct VideoAnchor {
    std::int64_t positionUs = 0;
    double speed = 1;
    bool playing = false;
    // When the values arrived, on the steering side's clock.
    std::int64_t sinceUs = 0;

    // The anchor after a state that gives these values at `nowUs`.
    static VideoAnchor next(const std::optional<VideoAnchor>& before, std::int64_t positionUs, double speed,
                            bool playing, std::int64_t nowUs) {
        if (before && before->positionUs == positionUs && before->speed == speed && before->playing == playing)
            return *before;
        return {positionUs, speed, playing, nowUs};
    }

    // Runs on only while playing at a speed above 0.
    bool runs() const { return playing && speed > 0; }

    // The position at `nowUs`: still unless it runs.
    std::int64_t positionAt(std::int64_t nowUs) const {
        if (!runs() || nowUs <= sinceUs) return positionUs;
        return positionUs + static_cast<std::int64_t>(static_cast<double>(nowUs - sinceUs) * speed);
    }

    // Where a player that loops over `lengthUs` (0: not known yet) shows `positionUs`: a position
    // past the end is where its next pass shows it.
    static std::int64_t withinLoop(std::int64_t positionUs, std::int64_t lengthUs) {
        return lengthUs > 0 && positionUs >= lengthUs ? positionUs % lengthUs : positionUs;
    }

    // Where a player that plays once over `lengthUs` (0: not known yet) shows `positionUs`: a
    // position past the end is the end, where it holds its last picture.
    static std::int64_t withinOnce(std::int64_t positionUs, std::int64_t lengthUs) {
        return lengthUs > 0 ? std::min(positionUs, lengthUs) : positionUs;
    }

    // Where a player that loops or plays once over `lengthUs` shows `positionUs`.
    static std::int64_t within(std::int64_t positionUs, bool loops, std::int64_t lengthUs) {
        return loops ? withinLoop(positionUs, lengthUs) : withinOnce(positionUs, lengthUs);
    }

    // How far apart two positions of a player that loops over `lengthUs` are: across the loop's
    // seam, the end and the start are close, and so are two positions a whole pass apart (a player
    // may report the last instant of a pass whose length it knows more finely). Positions more
    // than two passes apart (one not known) are as far apart as they are.
    static std::uint64_t distance(std::int64_t a, std::int64_t b, std::int64_t lengthUs) {
        // The distance of two signed 64-bit values always fits an unsigned one.
        const auto bits = [](std::int64_t value) { return static_cast<std::uint64_t>(value); };
        std::uint64_t apart = a > b ? bits(a) - bits(b) : bits(b) - bits(a);
        if (lengthUs <= 0 || apart / 2 >= bits(lengthUs)) return apart;
        apart %= bits(lengthUs);
        return std::min(apart, bits(lengthUs) - apart);
    }
};

}  // namespace brivon
