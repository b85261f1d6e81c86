/*
 * Merges the remote catalogue and the built-in effects into one list and derives the categories
 * from it. Categories are matched by displayed name, so a collection and a built-in category with
 * the same name share one chip and its marks. shown() works those names out again and therefore
 * needs the same localisation as of().
 */
#include "LibraryListing.h"

#include "l10n/AppLocalizations.h"

namespace brivon {

LibraryListing LibraryListing::of(const LibraryEffects& builtIn, const LibraryCatalog& catalog, const QDateTime& now,
                                  const AppLocalizations& l10n) {
    LibraryListing listing;
    const QString language = l10n.localeCode();
    for (const LibraryCollectionPtr& collection : catalog.ordered(now)) {
        for (const LibraryItemPtr& item : collection->items)
            if (auto effect = LibraryEffect::remote(item, collection, language))
                listing.effects.push_back(std::make_shared<const LibraryEffect>(std::move(*effect)));
        const QString name = collection->name(language);
        if (collection->isFeatured(now)) listing.featured.insert(name);
        // Thirty days are 2,592,000,000 ms, more than a 32-bit int holds; the qint64 newForDays
        // keeps the product in range. At exactly thirty days the collection is no longer new.
        if (collection->publishedAt && collection->publishedAt->msecsTo(now) < newForDays * 24 * 3600 * 1000)
            listing.fresh.insert(name);
    }
    listing.effects.insert(listing.effects.end(), builtIn.begin(), builtIn.end());
    for (const LibraryEffectPtr& effect : listing.effects) {
        const QString category = effect->displayCategory(l10n);
        if (!listing.categories.contains(category)) listing.categories << category;
    }
    return listing;
}

LibraryEffects LibraryListing::shown(const std::optional<QString>& category, const AppLocalizations& l10n) const {
    if (!category) return effects;
    LibraryEffects result;
    for (const LibraryEffectPtr& effect : effects)
        if (effect->displayCategory(l10n) == *category) result.push_back(effect);
    return result;
}

}  // namespace brivon
