/*
 * Reads and edits a layer's list of keyframes. Reading takes the two keys around a time from
 * keyframeSpan and eases between them; the editing functions return a list and leave the caller's
 * own untouched. Setting, removing and listing all compare times through sameTime, so they agree
 * on which keys coincide.
 */
#include "Keyframe.h"

#include "Finite.h"
#include "KeyframeSpan.h"

#include <algorithm>
#include <cmath>

namespace brivon {

Keyframe Keyframe::copyWith(const Changes& changes) const {
    Keyframe next = *this;
    if (changes.time) next.time = *changes.time;
    next.value = finiteOr(changes.value, value);
    if (changes.easing) next.easing = *changes.easing;
    return next;
}

bool sameTime(Duration a, Duration b) {
    const Duration difference = a > b ? a - b : b - a;
    // The window is inclusive: 100 ms and 120 ms are one time, 121 ms is another. It does not
    // chain: 0 matches 20 and 20 matches 40, but 0 does not match 40.
    return difference <= sameTimeWindow;
}

std::optional<double> animatedValue(const std::vector<Keyframe>& keyframes, const AnimProp& prop, Duration t) {
    const KeyframeSpan<Keyframe> span = keyframeSpan(
        keyframes, t, [](const Keyframe& k) { return k.time; }, [&prop](const Keyframe& k) { return k.prop == prop; });
    const Keyframe* prev = span.before;
    const Keyframe* next = span.after;
    if (!prev && !next) return std::nullopt;
    // Outside the keyed range the nearest key's value holds; nothing is extrapolated.
    if (!prev) return next->value;
    if (!next) return prev->value;
    // next->time > t >= prev->time, so the span is never empty.
    const double u = static_cast<double>((t - prev->time).count()) / static_cast<double>((next->time - prev->time).count());
    // The earlier key's easing shapes the span. From 10 at 0 ms to 20 at 1000 ms, t = 250 ms gives
    // u = 0.25, and an eased 0.25 gives 12.5.
    const double e = ease(prev->easing, u);
    const double value = prev->value + (next->value - prev->value) * e;
    // Values of opposite sign near the largest double overflow the difference; the weighted sum
    // stays between the two.
    return std::isfinite(value) ? value : prev->value * (1 - e) + next->value * e;
}

namespace {

void sortByTime(std::vector<Keyframe>& keyframes) {
    std::stable_sort(keyframes.begin(), keyframes.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

}  // namespace

std::vector<Keyframe> setKeyframe(const std::vector<Keyframe>& keyframes, const AnimProp& prop, Duration t, double value) {
    if (!isFinite(value)) return keyframes;
    std::optional<Keyframe> stored;
    std::vector<Keyframe> result;
    result.reserve(keyframes.size() + 1);
    for (const Keyframe& k : keyframes) {
        if (k.prop == prop && sameTime(k.time, t)) {
            // Only the first match is kept; later ones are dropped by the continue, which merges
            // near duplicates into one key.
            if (!stored) stored = k.copyWith({.value = value});
            continue;
        }
        result.push_back(k);
    }
    result.push_back(stored.value_or(Keyframe{.prop = prop, .time = t, .value = value}));
    // The new key was appended last, so order must be restored; a stable sort leaves keys of equal
    // time in their list order, which keyframeSpan depends on to choose between them.
    sortByTime(result);
    return result;
}

std::vector<Keyframe> removeKeyframesAt(const std::vector<Keyframe>& keyframes, Duration t,
                                        const std::optional<AnimProp>& prop) {
    std::vector<Keyframe> result;
    result.reserve(keyframes.size());
    for (const Keyframe& k : keyframes)
        if (!sameTime(k.time, t) || (prop && !(k.prop == *prop))) result.push_back(k);
    return result;
}

std::vector<Keyframe> withoutVertexKeyframes(std::vector<Keyframe> keyframes) {
    std::erase_if(keyframes, [](const Keyframe& k) { return k.prop.isVertex(); });
    return keyframes;
}

std::vector<Duration> keyframeTimes(const std::vector<Keyframe>& keyframes) {
    std::vector<Duration> taken;
    for (const Keyframe& k : keyframes) {
        // Compares with the times already taken, in list order: 0, 15 and 30 ms give 0 and 30,
        // since 15 was never taken.
        const bool seen = std::any_of(taken.begin(), taken.end(), [&](Duration d) { return sameTime(d, k.time); });
        if (!seen) taken.push_back(k.time);
    }
    std::sort(taken.begin(), taken.end());
    return taken;
}

}  // namespace brivon
