/*
 * Formats a duration in microseconds as minutes and seconds: 3,725,900,000 gives 62:05, negatives
 * 00:00.
 */
#include "ExportClockText.h"

namespace brivon {

QString exportClockText(Duration time) {
    const qint64 seconds = std::max<qint64>(time.count() / 1'000'000, 0);
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace brivon
