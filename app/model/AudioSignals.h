#pragma once

#include "AudioSource.h"

namespace brivon {

// One instant of the five bands, each meant to lie in 0..1; all zeros stand for silence.
struct AudioSignals {
    double level = 0;
    double bass = 0;
    double mid = 0;
    double high = 0;
    double beat = 0;

    double operator[](AudioSource source) const {
        switch (source) {
        case AudioSource::level: return level;
        case AudioSource::bass: return bass;
        case AudioSource::mid: return mid;
        case AudioSource::high: return high;
        case AudioSource::beat: return beat;
        }
        return 0;
    }

    bool operator==(const AudioSignals& other) const = default;
};

}  // namespace brivon
