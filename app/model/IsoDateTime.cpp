#include "IsoDateTime.h"

#include <QTimeZone>

namespace brivon {

namespace {

// The moment a skipped local reading names with the offset in force before the jump over it;
// none where no jump of the system zone skips it.
std::optional<QDateTime> pastSkippedHour(const QDate& date, const QTime& time) {
    // The reading as if it were UTC; every zone's offset lies within a day of that.
    const QDateTime reading(date, time, Qt::UTC);
    const QTimeZone zone = QTimeZone::systemTimeZone();
    for (const QTimeZone::OffsetData& jump : zone.transitions(reading.addDays(-1), reading.addDays(1))) {
        const int before = zone.offsetFromUtc(jump.atUtc.addMSecs(-1));
        const QDateTime firstSkipped = jump.atUtc.addSecs(before);
        const QDateTime firstAfter = jump.atUtc.addSecs(jump.offsetFromUtc);
        if (firstSkipped <= reading && reading < firstAfter) return reading.addSecs(-before).toLocalTime();
    }
    return std::nullopt;
}

}  // namespace

QString isoLocalText(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

std::optional<QDateTime> parseIsoDateTime(const QString& text) {
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (time.isValid()) return time.toLocalTime();
    // Qt refuses a well-formed local reading that the clock skipped, and keeps its parts.
    if (time.timeSpec() != Qt::LocalTime || !time.date().isValid() || !time.time().isValid()) return std::nullopt;
    return pastSkippedHour(time.date(), time.time());
}

}  // namespace brivon
