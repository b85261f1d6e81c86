#include "PairingGuard.h"

#include <algorithm>

namespace brivon {

namespace {
// Failures allowed before the delays start.
constexpr int freeFailures = 3;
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

void PairingGuard::recordFailure(const QString& address) {
    Record& record = records_[address];
    const qint64 now = timings_.clock();
    ++record.consecutive;
    record.recent.push_back(now);
    while (!record.recent.empty() && record.recent.front() <= now - timings_.lockoutWindow.count())
        record.recent.pop_front();
    if (static_cast<int>(record.recent.size()) >= timings_.lockoutFailures) {
        record.lockedUntil = now + timings_.lockoutLength.count();
        record.recent.clear();
    }
}

void PairingGuard::recordSuccess(const QString& address) {
    records_.remove(address);
}

}  // namespace brivon
