#pragma once

#include "AnimProp.h"
#include "AudioSource.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>

namespace brivon {

// `set` replaces the value (multiplies it, for opacity); `add` adds to it.
enum class ModulationMode { set, add };

QString modulationModeName(ModulationMode mode);
std::optional<ModulationMode> modulationModeByName(const QString& name);

// One property of a layer following one band of an audio signal. Equal by value.
struct Modulation {
    // Unique within the scene.
    QString id;
    AudioSource source = AudioSource::level;
    AnimProp prop;
    ModulationMode mode = ModulationMode::set;
    // The values at envelope 0 and 1; min may exceed max, which maps the band downward.
    double min = 0;
    double max = 1;
    // Time constants while the envelope rises and falls; 0 or less jumps to the target.
    int attackMs = 10;
    int releaseMs = 250;
    bool enabled = true;
    // The audio track followed; none follows the default live input.
    std::optional<QString> track;

    // The id never changes; a track goes only through clearTrack, which wins over a track given with it.
    // A min or max that is not finite keeps the old value.
    struct Changes {
        std::optional<AudioSource> source;
        std::optional<AnimProp> prop;
        std::optional<ModulationMode> mode;
        std::optional<double> min;
        std::optional<double> max;
        std::optional<int> attackMs;
        std::optional<int> releaseMs;
        std::optional<bool> enabled;
        std::optional<QString> track;
        bool clearTrack = false;
    };
    Modulation copyWith(const Changes& changes) const;

    bool operator==(const Modulation& other) const;
    std::size_t hash() const;
};

// The value a modulation gives its property: min + (max − min) × the envelope (taken within 0..1),
// added to the base in `add` mode; in `set` mode it replaces the base, or multiplies it for opacity.
double modulatedValue(const Modulation& modulation, double base, double envelope);

}  // namespace brivon

template <>
struct std::hash<brivon::Modulation> {
    std::size_t operator()(const brivon::Modulation& modulation) const noexcept { return modulation.hash(); }
};
