#pragma once

#include <QtGlobal>

#include <chrono>

namespace brivon {

// A player's media time in microseconds: still while paused, moving at `speed` from an anchor
// while playing. Not locked: the player that owns it guards it, and clamps it to its media.
struct MediaClock {
    qint64 anchorUs = 0;
    std::chrono::steady_clock::time_point anchorTime = std::chrono::steady_clock::now();
    bool playing = false;
    double speed = 1;

    qint64 now() const {
        if (!playing) return anchorUs;
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - anchorTime).count();
        return anchorUs + static_cast<qint64>(static_cast<double>(elapsed) * speed);
    }
    // False when it was running already.
    bool start() {
        if (playing) return false;
        anchorTime = std::chrono::steady_clock::now();
        playing = true;
        return true;
    }
    // Stops at `us`, the owner's reading of now; false when it was stopped already.
    bool stopAt(qint64 us) {
        if (!playing) return false;
        anchorUs = us;
        playing = false;
        return true;
    }
    void moveTo(qint64 us) {
        anchorUs = us;
        anchorTime = std::chrono::steady_clock::now();
    }
};

}  // namespace brivon
