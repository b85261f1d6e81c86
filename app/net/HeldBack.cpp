/*
 * Writes and reads the error code of a held-back hello, so that the wait and its scope travel
 * inside one string. heldBackError and heldBack are inverses for non-negative seconds.
 */
#include "HeldBack.h"

#include <QStringList>

#include <algorithm>

namespace brivon::station {

namespace {
const QString prefix = QStringLiteral("HELD_BACK:");
}  // namespace

QString holdScopeName(HoldScope scope) {
    switch (scope) {
    case HoldScope::address: return QStringLiteral("address");
    case HoldScope::station: return QStringLiteral("station");
    case HoldScope::unknown: break;
    }
    return {};
}

// Compares against holdScopeName, which keeps the spellings in one place; an empty or unfamiliar
// name gives unknown.
HoldScope holdScopeByName(const QString& name) {
    for (const HoldScope scope : {HoldScope::address, HoldScope::station})
        if (name == holdScopeName(scope)) return scope;
    return HoldScope::unknown;
}

QString heldBackError(qint64 seconds, HoldScope scope) {
    // Negative seconds are written as 0, because heldBack refuses a negative number.
    QString error = prefix + QString::number(std::max<qint64>(seconds, 0));
    if (scope != HoldScope::unknown) error += QLatin1Char(':') + holdScopeName(scope);
    return error;
}

std::optional<HeldBack> heldBack(const QString& error) {
    if (!error.startsWith(prefix)) return std::nullopt;
    const QStringList parts = error.mid(prefix.size()).split(QLatin1Char(':'));
    // "HELD_BACK:30:address" splits into "30" and "address"; "HELD_BACK:30" has one part and an
    // unknown scope. A third part makes the code unreadable.
    if (parts.size() > 2) return std::nullopt;
    bool ok = false;
    const qint64 seconds = parts.front().toLongLong(&ok);
    if (!ok || seconds < 0) return std::nullopt;
    return HeldBack{seconds, parts.size() == 2 ? holdScopeByName(parts.back()) : HoldScope::unknown};
}

}  // namespace brivon::station
