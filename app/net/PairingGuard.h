#pragma once

#include "StationTimings.h"

#include <QHash>
#include <QString>

#include <deque>

namespace brivon {

// Slows down and then locks out an address that keeps sending wrong pairing codes: four digits
// are quickly guessed otherwise. A right code from the address forgets its failures.
class PairingGuard {
public:
    explicit PairingGuard(const StationTimings& timings) : timings_(timings) {}

    // How long the next hello from the address waits before its code is checked (0: none).
    qint64 delayFor(const QString& address) const;
    // True while the address is locked out: its hellos are refused without a check.
    bool isLockedOut(const QString& address) const;

    void recordFailure(const QString& address);
    void recordSuccess(const QString& address);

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
};

}  // namespace brivon
