#include "PairingGuard.h"

#include <algorithm>

namespace brivon {

namespace {
// Failures allowed before the delays start.
constexpr int freeFailures = 3;

// Forgets the times that left the window; true when `limit` remain.
bool reached(std::deque<qint64>& times, qint64 now, qint64 window, int limit) {
    while (!times.empty() && times.front() <= now - window) times.pop_front();
    return static_cast<int>(times.size()) >= limit;
}
}  // namespace

qint64 PairingGuard::delayFor(const QString& address) const {
    const auto it = records_.constFind(address);
    if (it == records_.cend() || it->consecutive < freeFailures) return 0;
    const qint64 longest = timings_.failureDelayLongest.count();
    qint64 delay = timings_.failureDelayFirst.count();
    for (int n = freeFailures; n < it->consecutive && delay < longest; ++n) delay *= 2;
    return std::min(delay, longest);
}

bool PairingGuard::isLockedOut(const QString& address) const {
    const auto it = records_.constFind(address);
    return it != records_.cend() && timings_.clock() < it->lockedUntil;
}

bool PairingGuard::isPaused() const {
    return timings_.clock() < pausedUntil_;
}

bool PairingGuard::isPausedFor(const QString& address) const {
    return isPaused() && !paired_.contains(address);
}

bool PairingGuard::recordFailure(const QString& address) {
    Record& record = records_[address];
    const qint64 now = timings_.clock();
    ++record.consecutive;
    record.recent.push_back(now);
    if (reached(record.recent, now, timings_.lockoutWindow.count(), timings_.lockoutFailures)) {
        record.lockedUntil = now + timings_.lockoutLength.count();
        record.recent.clear();
    }
    stationRecent_.push_back(now);
    if (!reached(stationRecent_, now, timings_.pauseWindow.count(), timings_.pauseFailures)) return false;
    stationRecent_.clear();
    if (isPaused()) {
        pausedUntil_ = std::max(pausedUntil_, now + lastPauseLength_);
        return false;
    }
    // pausedUntil_ is when the last pause ended, lifted or not.
    const bool soonAfterLast = lastPauseLength_ > 0 && now - pausedUntil_ < timings_.pauseGrowthWithin.count();
    lastPauseLength_ = soonAfterLast ? std::min(2 * lastPauseLength_, qint64(timings_.pauseLongest.count()))
                                     : qint64(timings_.pauseLength.count());
    pausedUntil_ = now + lastPauseLength_;
    return true;
}

void PairingGuard::recordSuccess(const QString& address) {
    records_.remove(address);
    paired_.insert(address);
}

void PairingGuard::liftPause() {
    if (isPaused()) pausedUntil_ = timings_.clock();
    stationRecent_.clear();
}

}  // namespace brivon
