/*
 * Decides support by the locale's language alone, so "pt-PT" passes as "pt" and "fr" fails, and
 * hands the looked-up set over in an already finished future.
 */
#include "AppLocalizationsDelegate.h"

#include "Language.h"

#include <QtGlobal>

namespace brivon {

bool AppLocalizationsDelegate::isSupported(const QString& locale) const {
    return languageOfLocale(locale).has_value();
}

QFuture<std::shared_ptr<const AppLocalizations>> AppLocalizationsDelegate::load(const QString& locale) const {
    return QtFuture::makeReadyFuture(lookupAppLocalizations(locale));
}

bool AppLocalizationsDelegate::shouldReload(const AppLocalizationsDelegate& old) const {
    Q_UNUSED(old);
    return false;
}

}  // namespace brivon
