/*
 * Turns a project's age into a short text, cutting down to whole units: 3599 seconds give 59
 * minutes.
 */
#include "RelativeTime.h"

#include "l10n/AppLocalizations.h"

namespace brivon {

QString relativeTime(const QDateTime& time, const QDateTime& now, const AppLocalizations& l10n, const QLocale& locale) {
    const qint64 seconds = time.secsTo(now);
    const qint64 minutes = seconds / 60;
    if (minutes < 1) return l10n.justNow();
    const qint64 hours = minutes / 60;
    if (hours < 1) return l10n.minutesShort(static_cast<int>(minutes));
    const qint64 days = hours / 24;
    // Tested before the day count, so 6 days 23 hours still reads as 6 days. Local time decides
    // the date shown.
    if (days > 6) return locale.toString(time.toLocalTime().date(), QLocale::ShortFormat);
    if (days >= 1) return l10n.daysShort(static_cast<int>(days));
    return l10n.hoursShort(static_cast<int>(hours));
}

}  // namespace brivon
