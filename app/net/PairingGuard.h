#pragma once

#include "StationTimings.h"

#include <QHash>
#include <QString>

#include <deque>
#include <optional>

namespace brivon {

// Slows down and then locks out an address that keeps sending wrong pairing codes: four digits
// are quickly guessed otherwise. A right code from the address forgets its failures, and failures
// older than the lock-out window no longer count. Many addresses together are bounded too: enough
// wrong codes from anywhere pause new pairings, each pause soon after another twice as long as
// that one, and wrong codes are counted over a day, within a budget that, once spent, refuses new
// addresses as a pause does. Addresses that paired, with the current code or an earlier one, go
// on being checked meanwhile within a small budget of wrong codes of their own; those of the
// current code's addresses count against the day's budget only beyond it. Everything is counted
// in memory: a new guard starts afresh.
class PairingGuard {
public:
    explicit PairingGuard(const StationTimings& timings) : timings_(timings) {}

    // The delay that the address's recent wrong codes call for after the last of them (0: none).
    qint64 delayFor(const QString& address) const;
    // How much of that delay is left now: a hello from the address waits this long for its check.
    qint64 checkWaitFor(const QString& address) const;
    // How long the address's hellos are refused without a check: while it is locked out, while a
    // pause or the spent budget refuses it, or while its wait for a check is longer than a hello
    // is held at the station. None when a hello may be checked now or after a short wait.
    std::optional<qint64> holdBackFor(const QString& address) const;
    // True when that hold is the station's for every new address (a pause or the spent budget)
    // and lasts longer than the address's own (its lock-out or its wait after wrong codes).
    bool holdsBackEveryNewAddress(const QString& address) const;
    // True when the address's code may be checked now: it is not locked out, and neither a pause
    // nor the spent day's budget refuses it. Asked again right before each check, so hellos that
    // waited side by side never pass a limit that the first of them reached.
    bool mayCheck(const QString& address) const;
    // True while the address is locked out: its hellos are refused without a check.
    bool isLockedOut(const QString& address) const;
    // True while new pairings are paused for the whole station.
    bool isPaused() const;
    // True while the day's wrong codes that count against the budget have spent it.
    bool isBudgetSpent() const;
    // True while new addresses are refused, by a pause or by the spent budget.
    bool isHoldingBack() const { return isPaused() || isBudgetSpent(); }
    // True while the pause or the spent budget refuses the address.
    bool isPausedFor(const QString& address) const;
    // True when the address paired with the current code in this run.
    bool pairedWithCurrentCode(const QString& address) const { return paired_.contains(address); }
    // Wrong codes checked within the day, from any address.
    int wrongCodesWithinDay() const;
    // When what the guard tells next changes by itself: a pause ends or a wrong code leaves the day.
    std::optional<qint64> nextChangeAt() const;
    // The clock's time at which the pause ends or ended (0 when none ever began).
    qint64 pausedUntil() const { return pausedUntil_; }
    // How long the last pause was set to last (0 when none ever began).
    qint64 lastPauseLength() const { return lastPauseLength_; }

    // True when this failure began a pause.
    bool recordFailure(const QString& address);
    void recordSuccess(const QString& address);
    // Ends the pause and the count that began it, keeping the day's count, who paired and how
    // long the next pause will be.
    void liftPause();
    // The owner drew a new code: what was guessed says nothing of it, so the station-wide counts
    // start afresh and the pause ends; the addresses that paired with the old code keep only the
    // small budget of an earlier code. Each address's own waits and lock-out stay, as does how
    // long the next pause will be.
    void newCode();

private:
    struct Record {
        // Wrong codes since the last right one, within the lock-out window, oldest first.
        std::deque<qint64> consecutive;
        // When the recent wrong codes came, oldest first.
        std::deque<qint64> recent;
        qint64 lockedUntil = 0;
    };

    bool withinOwnBudget(const QString& address) const;
    // How long the address's own lock-out or wait refuses its hellos (0: not at all).
    qint64 ownHoldFor(const QString& address) const;
    int withinDay(const std::deque<qint64>& times) const;
    int consecutiveFailures(const Record& record) const;
    // How long until neither the pause nor the spent budget refuses new addresses.
    qint64 holdingBackFor() const;

    const StationTimings& timings_;
    QHash<QString, Record> records_;
    // When the recent wrong codes from any address came, oldest first.
    std::deque<qint64> stationRecent_;
    qint64 pausedUntil_ = 0;
    qint64 lastPauseLength_ = 0;
    // The day's wrong codes, oldest first: from any address; those that count against the budget.
    std::deque<qint64> dayWrong_;
    std::deque<qint64> dayBudget_;
    // Addresses that paired with the current code in this run, with the day's wrong codes of each.
    QHash<QString, std::deque<qint64>> paired_;
    // Addresses that paired with an earlier code in this run, with the day's wrong codes of each.
    QHash<QString, std::deque<qint64>> earlier_;
};

}  // namespace brivon
