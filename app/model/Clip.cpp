/*
 * Does the time arithmetic of a clip: its fades, the media time it shows, its longest length and
 * its split. Timeline time becomes media time by multiplying with playbackSpeed(), and media time
 * becomes timeline time by dividing by it. Edits and splits work on copies, so a clip already
 * shared does not change.
 */
#include "Clip.h"

#include "Finite.h"

#include <algorithm>
#include <cmath>

namespace brivon {

// Where the fades overlap the lower ramp wins: with length 10, fades of 6 and 8 and t 4 after the
// start, 4/6 beats 6/8. The result is not clamped and goes below 0 outside the span if there is a
// fade there, so callers check the bounds or clamp.
double fadeFactorAt(Duration start, Duration length, Duration fadeIn, Duration fadeOut, Duration t) {
    const Duration sinceStart = t - start;
    const Duration untilEnd = start + length - t;
    double a = 1;
    if (fadeIn > Duration(0) && sinceStart < fadeIn)
        a = static_cast<double>(sinceStart.count()) / static_cast<double>(fadeIn.count());
    if (fadeOut > Duration(0) && untilEnd < fadeOut)
        a = std::min(a, static_cast<double>(untilEnd.count()) / static_cast<double>(fadeOut.count()));
    return a;
}

Clip::Ptr Clip::copyWith(const Changes& changes) const {
    Clip next = *this;
    if (changes.name) next.name = changes.name;
    if (changes.start) next.start = *changes.start;
    if (changes.length) next.length = *changes.length;
    if (changes.paint) next.paint = changes.paint;
    next.opacity = finiteOr(changes.opacity, opacity);
    if (changes.fadeIn) next.fadeIn = *changes.fadeIn;
    if (changes.fadeOut) next.fadeOut = *changes.fadeOut;
    if (changes.trimStart) next.trimStart = *changes.trimStart;
    next.speed = finiteOr(changes.speed, speed);
    if (changes.loop) next.loop = *changes.loop;
    if (changes.mediaDuration) next.mediaDuration = changes.mediaDuration;
    next.volume = finiteOr(changes.volume, volume);
    return make(std::move(next));
}

// Keeps zero, negative and non-finite speeds away from the division in maxLength().
double Clip::playbackSpeed() const {
    return std::isfinite(speed) && speed > 0 ? speed : 1.0;
}

double Clip::opacityAt(Duration t) const {
    if (!contains(t)) return 0;
    return std::clamp(opacity * fadeFactorAt(start, length, fadeIn, fadeOut, t), 0.0, 1.0);
}

Duration Clip::mediaPositionAt(Duration t) const {
    const Duration elapsed = scaleDuration(t - start, playbackSpeed());
    // A trim at or past the media's end would make the span zero or negative, and % by zero is
    // undefined; such a clip runs on unwrapped.
    if (loop && mediaDuration && trimStart < *mediaDuration) {
        const Duration span = *mediaDuration - trimStart;
        Duration wrapped = elapsed % span;
        // The remainder takes the sign of elapsed, which is negative before the start. With trim 4
        // and media 10, the span is 6: elapsed 8 shows 6, and elapsed -1 shows 9.
        if (wrapped < Duration(0)) wrapped += span;
        return trimStart + wrapped;
    }
    return trimStart + elapsed;
}

std::optional<Duration> Clip::maxLength() const {
    // Otherwise the media left is divided by the speed: 10 less a trim of 4, at speed 2, lasts 3.
    if (!mediaDuration) return std::nullopt;
    // A trim past the media's end leaves nothing to play, not a negative length.
    return std::max(Duration(0), scaleDuration(*mediaDuration - trimStart, 1.0 / playbackSpeed()));
}

std::optional<std::pair<Clip::Ptr, Clip::Ptr>> Clip::splitAt(Duration t, const QString& newId) const {
    // Both bounds are strict so that neither half comes out empty.
    if (!(start < t && t < start + length)) return std::nullopt;
    Clip left = *this;
    left.length = t - start;
    // The fades at the cut go, on both sides, so the picture does not dip there; the outer fades
    // stay.
    left.fadeOut = Duration(0);
    Clip right = *this;
    right.id = newId;
    right.start = t;
    right.length = start + length - t;
    right.fadeIn = Duration(0);
    // The right half starts at the media time the left one reached: trim 4, cut 3 in at speed 2,
    // gives 10.
    right.trimStart = trimStart + scaleDuration(t - start, playbackSpeed());
    return std::make_pair(make(std::move(left)), make(std::move(right)));
}

}  // namespace brivon
