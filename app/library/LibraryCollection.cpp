/*
 * Tells whether a collection is featured at a moment; one matching window is enough, and a
 * collection without windows never is.
 */
#include "LibraryCollection.h"

#include <algorithm>

namespace brivon {

bool LibraryCollection::isFeatured(const QDateTime& at) const {
    const QDate day = at.date();
    return std::any_of(featured.begin(), featured.end(), [&](const FeaturedWindow& w) { return w.contains(day); });
}

}  // namespace brivon
