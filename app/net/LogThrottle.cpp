/*
 * Counts events until their line is due: with interval 1000, adds at 0, 300 and 600 give 1, none,
 * none, then due(1000) gives 2.
 */
#include "LogThrottle.h"

#include <utility>

namespace brivon {

std::optional<int> LogThrottle::add(qint64 now) {
    ++pending_;
    return due(now);
}

std::optional<int> LogThrottle::due(qint64 now) {
    if (pending_ == 0 || (lastLine_ && now < *lastLine_ + interval_)) return std::nullopt;
    lastLine_ = now;
    return std::exchange(pending_, 0);
}

}  // namespace brivon
