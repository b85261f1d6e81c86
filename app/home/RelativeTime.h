#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace brivon {

class AppLocalizations;

// How long before `now` a project changed, in whole units: "just now" under a minute (a time in
// the future too), then "<m> min ago", "<h> h ago", "<d> d ago" up to 6 days, and from 7 days the
// date in the locale's short numeric form.
QString relativeTime(const QDateTime& time, const QDateTime& now, const AppLocalizations& l10n, const QLocale& locale);

}  // namespace brivon
