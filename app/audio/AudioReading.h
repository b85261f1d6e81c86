#pragma once

#include <QtGlobal>

#include <array>

namespace brivon {

// One reading of a live audio source from the engine.
struct AudioReading {
    // Level, bass, mid, high and beat, each 0..1; all 0 when the reading is not fresh.
    std::array<double, 5> values{};
    // Beats per minute.
    double bpm = 0;
    quint32 beats = 0;
    // The source was fed less than 250 ms before the read.
    bool fresh = false;
};

}  // namespace brivon
