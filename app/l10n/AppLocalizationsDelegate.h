#pragma once

#include "AppLocalizations.h"

#include <QFuture>
#include <QString>

#include <memory>

namespace brivon {

// The catalogue's entry among the providers of localised texts that a root view asks for the set
// of its language.
class AppLocalizationsDelegate {
public:
    // True for a locale whose language is "en", "es", "it" or "pt", whatever its region.
    bool isSupported(const QString& locale) const;
    // The locale's set, already available: no waiting, no file access.
    QFuture<std::shared_ptr<const AppLocalizations>> load(const QString& locale) const;
    // Sets never change, so there is never anything to load again.
    bool shouldReload(const AppLocalizationsDelegate& old) const;
};

}  // namespace brivon
