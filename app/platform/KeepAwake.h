#pragma once

#include "state/Provider.h"

#include <QSet>
#include <QString>

#include <memory>

namespace brivon {

// The reasons for keeping the computer awake (a running station, an export), one set per UI
// engine. Only the set is kept: no system call follows, so the computer may still sleep.
class KeepAwake {
public:
    void acquire(const QString& reason) { reasons_.insert(reason); }
    // Releasing a reason never acquired does nothing.
    void release(const QString& reason) { reasons_.remove(reason); }
    bool holds(const QString& reason) const { return reasons_.contains(reason); }

private:
    QSet<QString> reasons_;
};

extern const state::Provider<std::shared_ptr<KeepAwake>> keepAwakeProvider;

}  // namespace brivon
