#pragma once

#include "model/Duration.h"
#include "model/Marker.h"
#include "model/Scene.h"

#include <QString>

#include <optional>
#include <vector>

namespace brivon {

// The show's arithmetic on the live screen: cues from markers, the current cue, times as text,
// the fade time and when the automatic GO fires.
namespace liveCues {

// The choices of the automatic GO, in beats; 0 is off.
inline constexpr int autoGoChoices[] = {0, 4, 8, 16, 32};

// The markers sorted by time, earliest first (equal times keep their order).
std::vector<MarkerPtr> cuesOf(const Scene& scene);
// The index of the last cue at most 50 ms after the playhead; none before the first.
std::optional<std::size_t> currentCue(const std::vector<MarkerPtr>& cues, Duration playhead);
// "mm:ss.t": whole minutes padded to two digits, seconds with one decimal padded to four.
QString formatTime(Duration time);
// The scene's transition when longer than 0, else one second.
Duration fadeTime(const Scene& scene);
// Whether the beat counter going from `previous` (-1 or none: not counting) to `next` crosses a
// multiple of `every` beats.
bool autoGoFires(std::optional<long long> previous, long long next, int every);

}  // namespace liveCues

}  // namespace brivon
