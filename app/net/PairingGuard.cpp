/*
 * Works out from the stored times of wrong codes whether an address may have a code checked, and
 * when. recordFailure(), recordSuccess(), liftPause() and newCode() change that state; the const
 * queries compare it with the clock, so a limit ends by itself without a timer. An address's own
 * delay and lock-out, the station's pause and the day's budget are tracked separately and combined
 * in the queries. The binary searches need each deque sorted oldest first, which holds while the
 * clock does not go back. timings_ is a reference, so the timings must outlive the guard.
 */
#include "PairingGuard.h"

#include <algorithm>

namespace brivon {

namespace {
// Failures allowed before the delays start.
constexpr int freeFailures = 3;

// Forgets the times that left the window; true when `limit` remain.
bool reached(std::deque<qint64>& times, qint64 now, qint64 window, int limit) {
    while (!times.empty() && times.front() <= now - window) times.pop_front();
    // A time exactly `window` old has already left, the same edge that the upper_bound searches
    // below use.
    return static_cast<int>(times.size()) >= limit;
}

// Adds `now`, forgetting the times that left the window.
void keepWithin(std::deque<qint64>& times, qint64 now, qint64 window) {
    // The loop has no check for empty: with a window above zero the time just added stays, so
    // front() always exists.
    times.push_back(now);
    while (times.front() <= now - window) times.pop_front();
}
}  // namespace

int PairingGuard::consecutiveFailures(const Record& record) const {
    const qint64 since = timings_.clock() - timings_.lockoutWindow.count();
    return int(record.consecutive.end() -
               std::upper_bound(record.consecutive.begin(), record.consecutive.end(), since));
}

// The delay doubles with each failure after the third. With a first delay of 1000 and a longest of
// 5000, three failures give 1000, four 2000, five 4000 and six 5000. The loop stops once the
// longest is reached, so a long run of failures cannot overflow the delay.
qint64 PairingGuard::delayFor(const QString& address) const {
    const auto it = records_.constFind(address);
    if (it == records_.cend()) return 0;
    const int consecutive = consecutiveFailures(*it);
    if (consecutive < freeFailures) return 0;
    const qint64 longest = timings_.failureDelayLongest.count();
    qint64 delay = timings_.failureDelayFirst.count();
    for (int n = freeFailures; n < consecutive && delay < longest; ++n) delay *= 2;
    return std::min(delay, longest);
}

qint64 PairingGuard::checkWaitFor(const QString& address) const {
    const qint64 delay = delayFor(address);
    if (delay <= 0) return 0;
    // back() is there: a delay above zero means that at least three failures are stored.
    return std::max<qint64>(0, records_.value(address).consecutive.back() + delay - timings_.clock());
}

std::optional<qint64> PairingGuard::holdBackFor(const QString& address) const {
    qint64 held = ownHoldFor(address);
    if (isPausedFor(address)) held = std::max(held, holdingBackFor());
    if (held <= 0) return std::nullopt;
    return held;
}

bool PairingGuard::holdsBackEveryNewAddress(const QString& address) const {
    return isPausedFor(address) && holdingBackFor() > ownHoldFor(address);
}

qint64 PairingGuard::ownHoldFor(const QString& address) const {
    qint64 held = 0;
    if (const auto it = records_.constFind(address); it != records_.cend()) held = it->lockedUntil - timings_.clock();
    // A wait short enough to be held at the station is no refusal, so only a longer one counts
    // here.
    if (const qint64 wait = checkWaitFor(address); wait > timings_.helloHoldLongest.count()) held = std::max(held, wait);
    return std::max<qint64>(held, 0);
}

qint64 PairingGuard::holdingBackFor() const {
    const qint64 now = timings_.clock();
    qint64 held = std::max<qint64>(0, pausedUntil_ - now);
    // How far the count is past the budget picks the wrong code whose leaving frees it. With a
    // budget of 5 and 7 codes within the day this is 2, so the third oldest decides: once it
    // leaves, 4 remain.
    const int spentBy = withinDay(dayBudget_) - timings_.dayBudget;
    if (spentBy >= 0) {
        // The budget frees once the wrong code that spent it, and those before it, leave the day.
        const qint64 freedAt = *(dayBudget_.end() - withinDay(dayBudget_) + spentBy) + timings_.budgetWindow.count();
        held = std::max(held, freedAt - now);
    }
    return held;
}

bool PairingGuard::mayCheck(const QString& address) const {
    return !isLockedOut(address) && !isPausedFor(address);
}

bool PairingGuard::isLockedOut(const QString& address) const {
    const auto it = records_.constFind(address);
    return it != records_.cend() && timings_.clock() < it->lockedUntil;
}

bool PairingGuard::isPaused() const {
    return timings_.clock() < pausedUntil_;
}

bool PairingGuard::isBudgetSpent() const {
    return withinDay(dayBudget_) >= timings_.dayBudget;
}

bool PairingGuard::isPausedFor(const QString& address) const {
    // An address that paired before passes a pause or a spent budget until its own small budget is
    // used up too.
    return isHoldingBack() && !withinOwnBudget(address);
}

bool PairingGuard::withinOwnBudget(const QString& address) const {
    if (const auto it = paired_.constFind(address); it != paired_.cend()) return withinDay(*it) < timings_.earlierCodeBudget;
    const auto it = earlier_.constFind(address);
    return it != earlier_.cend() && withinDay(*it) < timings_.earlierCodeBudget;
}

// Counts without removing anything, since old times are dropped only when a failure is recorded.
int PairingGuard::withinDay(const std::deque<qint64>& times) const {
    const qint64 since = timings_.clock() - timings_.budgetWindow.count();
    return int(times.end() - std::upper_bound(times.begin(), times.end(), since));
}

int PairingGuard::wrongCodesWithinDay() const {
    return withinDay(dayWrong_);
}

std::optional<qint64> PairingGuard::nextChangeAt() const {
    const qint64 now = timings_.clock();
    std::optional<qint64> next;
    if (now < pausedUntil_) next = pausedUntil_;
    // Every wrong code of the budget's is one of all the wrong codes, never older than the oldest.
    const qint64 since = now - timings_.budgetWindow.count();
    // The budget's codes are stored in dayWrong_ as well, so its oldest time still within the day
    // covers both counts.
    const auto oldest = std::upper_bound(dayWrong_.begin(), dayWrong_.end(), since);
    if (oldest != dayWrong_.end()) {
        const qint64 leaves = *oldest + timings_.budgetWindow.count();
        next = next ? std::min(*next, leaves) : leaves;
    }
    return next;
}

bool PairingGuard::recordFailure(const QString& address) {
    Record& record = records_[address];
    const qint64 now = timings_.clock();
    keepWithin(record.consecutive, now, timings_.lockoutWindow.count());
    // Kept apart from `consecutive` because a lock-out clears it: the next lock-out needs a full
    // count again, while the delays go on growing.
    record.recent.push_back(now);
    if (reached(record.recent, now, timings_.lockoutWindow.count(), timings_.lockoutFailures)) {
        record.lockedUntil = now + timings_.lockoutLength.count();
        record.recent.clear();
    }
    const qint64 day = timings_.budgetWindow.count();
    keepWithin(dayWrong_, now, day);
    // A current code's address spends its own small budget first: a host that took the address
    // over gets no more than that beyond what every address shares.
    const auto paired = paired_.find(address);
    // The own budget is compared before this failure is added to it. With an own budget of 2, the
    // first two failures count only there and the third also counts against the day's budget.
    if (paired == paired_.end() || withinDay(*paired) >= timings_.earlierCodeBudget) keepWithin(dayBudget_, now, day);
    if (paired != paired_.end()) keepWithin(*paired, now, day);
    // An address is never in both maps: recordSuccess() takes it out of earlier_, and newCode()
    // moves it there from paired_.
    if (const auto earlier = earlier_.find(address); earlier != earlier_.end()) keepWithin(*earlier, now, day);

    stationRecent_.push_back(now);
    if (!reached(stationRecent_, now, timings_.pauseWindow.count(), timings_.pauseFailures)) return false;
    stationRecent_.clear();
    if (isPaused()) {
        // Failures can still come during a pause, from addresses within their own budget. A full
        // count of them extends the pause but does not report a new one.
        pausedUntil_ = std::max(pausedUntil_, now + lastPauseLength_);
        return false;
    }
    // pausedUntil_ is when the last pause ended, lifted or not.
    const bool soonAfterLast = lastPauseLength_ > 0 && now - pausedUntil_ < timings_.pauseGrowthWithin.count();
    // With a length of 10, a longest of 60 and each pause soon after the last, the lengths run 10,
    // 20, 40, 60, 60. A later one starts at 10 again.
    lastPauseLength_ = soonAfterLast ? std::min(2 * lastPauseLength_, qint64(timings_.pauseLongest.count()))
                                     : qint64(timings_.pauseLength.count());
    pausedUntil_ = now + lastPauseLength_;
    return true;
}

void PairingGuard::recordSuccess(const QString& address) {
    // The record holds the lock-out and the delays, so both end here; the station's counts stay.
    records_.remove(address);
    earlier_.remove(address);
    // Pairing again keeps the day's wrong codes that the address already had.
    if (!paired_.contains(address)) paired_.insert(address, {});
}

void PairingGuard::liftPause() {
    // Only a running pause is cut short, so the end of an older one still decides whether the next
    // pause doubles.
    if (isPaused()) pausedUntil_ = timings_.clock();
    stationRecent_.clear();
}

void PairingGuard::newCode() {
    liftPause();
    dayWrong_.clear();
    dayBudget_.clear();
    for (std::deque<qint64>& failures : earlier_) failures.clear();
    // Must come before paired_ is cleared; each address moves over with an empty count.
    for (auto it = paired_.cbegin(); it != paired_.cend(); ++it) earlier_.insert(it.key(), {});
    paired_.clear();
}

}  // namespace brivon
