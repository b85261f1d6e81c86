#pragma once

#include "AnimProp.h"
#include "Duration.h"
#include "Interpolation.h"

#include <optional>
#include <vector>

namespace brivon {

// A property's value at a time, with the easing of the span that starts here. A layer keeps one
// list of the keyframes of all its properties, sorted by time.
struct Keyframe {
    AnimProp prop;
    Duration time{0};
    double value = 0;
    Interpolation easing = Interpolation::linear;

    // The property never changes; a value that is not finite keeps the old one.
    struct Changes {
        std::optional<Duration> time;
        std::optional<double> value;
        std::optional<Interpolation> easing;
    };
    Keyframe copyWith(const Changes& changes) const;
};

// Keyframe times this close count as one time, wherever keyframes are set, found, moved or removed.
inline constexpr Duration sameTimeWindow = std::chrono::milliseconds(20);

bool sameTime(Duration a, Duration b);

// The property's value at t, eased between the keyframes around t; none when it has no keyframe.
std::optional<double> animatedValue(const std::vector<Keyframe>& keyframes, const AnimProp& prop, Duration t);

// The property's first keyframe at the same time as t takes the value (keeping its time and
// easing), else a linear keyframe at t is added; the property's other keyframes at that time go.
// A value that is not finite leaves the list as it is.
std::vector<Keyframe> setKeyframe(const std::vector<Keyframe>& keyframes, const AnimProp& prop, Duration t,
                                  double value);

// Without a property, the keyframes of every property at the same time as t go.
std::vector<Keyframe> removeKeyframesAt(const std::vector<Keyframe>& keyframes, Duration t,
                                        const std::optional<AnimProp>& prop = std::nullopt);

// The keyframes of every property but the vertex positions.
std::vector<Keyframe> withoutVertexKeyframes(std::vector<Keyframe> keyframes);

// The distinct times for display, ascending: a time at the same time as one taken before is left out.
std::vector<Duration> keyframeTimes(const std::vector<Keyframe>& keyframes);

}  // namespace brivon
