#include "HeldBack.h"

#include <algorithm>

namespace brivon::station {

namespace {
const QString prefix = QStringLiteral("HELD_BACK:");
}  // namespace

QString heldBackError(qint64 seconds) {
    return prefix + QString::number(std::max<qint64>(seconds, 0));
}

std::optional<qint64> heldBackSeconds(const QString& error) {
    if (!error.startsWith(prefix)) return std::nullopt;
    bool ok = false;
    const qint64 seconds = error.mid(prefix.size()).toLongLong(&ok);
    if (!ok || seconds < 0) return std::nullopt;
    return seconds;
}

}  // namespace brivon::station
