/*
 * Turns a scene's markers and the playhead into what the live screen displays, without keeping any
 * state. The sorted list from cuesOf() is what currentCue() walks, so the index it returns is
 * valid for that list only.
 */
#include "LiveCues.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace brivon::liveCues {

namespace {

constexpr Duration currentCueLead = std::chrono::milliseconds(50);

}  // namespace

std::vector<MarkerPtr> cuesOf(const Scene& scene) {
    std::vector<MarkerPtr> cues = scene.markers;
    std::stable_sort(cues.begin(), cues.end(), [](const MarkerPtr& a, const MarkerPtr& b) { return a->time < b->time; });
    return cues;
}

// Nothing stops the loop early, so of cues with equal times the last wins. With cues at 0 s and 10
// s, a playhead at 9.96 s reaches 10.01 s with the lead and gives index 1.
std::optional<std::size_t> currentCue(const std::vector<MarkerPtr>& cues, Duration playhead) {
    std::optional<std::size_t> current;
    for (std::size_t i = 0; i < cues.size(); ++i)
        if (cues[i]->time <= playhead + currentCueLead) current = i;
    return current;
}

QString formatTime(Duration time) {
    const long long ms = std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(time).count());
    const long long minutes = ms / 60000;
    const double seconds = double(ms % 60000) / 1000.0;
    return QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds, 4, 'f', 1, QLatin1Char('0'));
}

Duration fadeTime(const Scene& scene) {
    return scene.transition > Duration::zero() ? scene.transition : Duration(std::chrono::seconds(1));
}

bool autoGoFires(std::optional<long long> previous, long long next, int every) {
    // Going from 7 to 8 with every = 4 compares 1 with 2 and fires.
    if (every <= 0 || !previous || *previous < 0 || *previous >= next) return false;
    return *previous / every != next / every;
}

}  // namespace brivon::liveCues
