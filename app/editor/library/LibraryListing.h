#pragma once

#include "LibraryEffect.h"
#include "library/LibraryCatalog.h"

#include <QDateTime>
#include <QSet>
#include <QStringList>

namespace brivon {

class AppLocalizations;

// What the effect library grid shows at one moment: the downloadable items of the catalogue
// (collections in display order, items in their order), then the built-in effects; the distinct
// categories in order of first appearance; and which of them are featured or new.
struct LibraryListing {
    static constexpr qint64 newForDays = 30;

    LibraryEffects effects;
    QStringList categories;
    QSet<QString> featured;
    QSet<QString> fresh;

    static LibraryListing of(const LibraryEffects& builtIn, const LibraryCatalog& catalog, const QDateTime& now,
                             const AppLocalizations& l10n);

    // Every effect without a category, else those of that (shown) category.
    LibraryEffects shown(const std::optional<QString>& category, const AppLocalizations& l10n) const;
};

}  // namespace brivon
