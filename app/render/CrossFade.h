#pragma once

#include <QtGlobal>

#include <algorithm>
#include <utility>
#include <vector>

namespace brivon {

// How much of one picture of a cross-fade shows: moves from `from` toward `target` at one unit
// per transition.
struct FadeLevel {
    double from = 1;
    double target = 1;
    qint64 start = 0;

    static FadeLevel fadingIn(qint64 now) { return {.from = 0, .target = 1, .start = now}; }

    double value(qint64 now, qint64 durationMs) const {
        if (from == target || durationMs <= 0) return target;
        const double moved = static_cast<double>(now - start) / static_cast<double>(durationMs);
        return target > from ? std::min(target, from + moved) : std::max(target, from - moved);
    }
    bool isSettled(qint64 now, qint64 durationMs) const { return value(now, durationMs) == target; }
    bool isGone(qint64 now, qint64 durationMs) const { return target == 0 && value(now, durationMs) <= 0; }
};

// Pictures of a cross-fade, oldest first, each with a `FadeLevel fade`: every picture shown so
// far starts fading out from where it is, and `next` fades in over them.
template <class T>
void crossFadeTo(std::vector<T>& pictures, T next, qint64 now, qint64 durationMs) {
    for (T& picture : pictures) {
        if (picture.fade.target == 0) continue;
        picture.fade = {.from = picture.fade.value(now, durationMs), .target = 0, .start = now};
    }
    next.fade = FadeLevel::fadingIn(now);
    pictures.push_back(std::move(next));
}

// Forgets the pictures that have faded out completely.
template <class T>
void dropFadedOut(std::vector<T>& pictures, qint64 now, qint64 durationMs) {
    std::erase_if(pictures, [&](const T& picture) { return picture.fade.isGone(now, durationMs); });
}

}  // namespace brivon
