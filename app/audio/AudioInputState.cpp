/*
 * Turns a source's stored reading into named signals, or into nothing when that reading cannot be
 * used.
 */
#include "AudioInputState.h"

namespace brivon {

std::optional<AudioSignals> AudioInputState::signalsOf(const QString& sourceId) const {
    if (status != AudioInputStatus::on) return std::nullopt;
    const auto it = readings.constFind(sourceId);
    if (it == readings.constEnd() || !it->fresh) return std::nullopt;
    // The order is fixed: v[0] is the level, v[4] the beat.
    const auto& v = it->values;
    return AudioSignals{.level = v[0], .bass = v[1], .mid = v[2], .high = v[3], .beat = v[4]};
}

}  // namespace brivon
