#pragma once

#include "StationTimings.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <deque>

namespace brivon {

// Slows down and then locks out an address that keeps sending wrong pairing codes: four digits
// are quickly guessed otherwise. A right code from the address forgets its failures. Many
// addresses together are bounded too: enough wrong codes from anywhere pause new pairings, each
// pause soon after another twice as long as that one, while the addresses that paired in this
// run go on being checked.
class PairingGuard {
public:
    explicit PairingGuard(const StationTimings& timings) : timings_(timings) {}

    // How long the next hello from the address waits before its code is checked (0: none).
    qint64 delayFor(const QString& address) const;
    // True while the address is locked out: its hellos are refused without a check.
    bool isLockedOut(const QString& address) const;
    // True while new pairings are paused for the whole station.
    bool isPaused() const;
    // True while the pause refuses the address: it has not paired in this run.
    bool isPausedFor(const QString& address) const;
    // True when the address paired in this run, with this code or an earlier one.
    bool hasPaired(const QString& address) const { return paired_.contains(address); }
    // The clock's time at which the pause ends or ended (0 when none ever began).
    qint64 pausedUntil() const { return pausedUntil_; }
    // How long the last pause was set to last (0 when none ever began).
    qint64 lastPauseLength() const { return lastPauseLength_; }

    // True when this failure began a pause.
    bool recordFailure(const QString& address);
    void recordSuccess(const QString& address);
    // Ends the pause and the station-wide count (a new code, the user's choice), keeping who
    // paired and how long the next pause will be.
    void liftPause();

private:
    struct Record {
        // Wrong codes since the last right one.
        int consecutive = 0;
        // When the recent wrong codes came, oldest first.
        std::deque<qint64> recent;
        qint64 lockedUntil = 0;
    };

    const StationTimings& timings_;
    QHash<QString, Record> records_;
    // When the recent wrong codes from any address came, oldest first.
    std::deque<qint64> stationRecent_;
    qint64 pausedUntil_ = 0;
    qint64 lastPauseLength_ = 0;
    // Addresses that paired in this run.
    QSet<QString> paired_;
};

}  // namespace brivon
