/*
 * Sorts a copy of the collections for display at a given moment, leaving the catalogue itself
 * untouched.
 */
#include "LibraryCatalog.h"

#include <algorithm>

namespace brivon {

std::vector<LibraryCollectionPtr> LibraryCatalog::ordered(const QDateTime& now) const {
    std::vector<LibraryCollectionPtr> result = collections;
    std::stable_sort(result.begin(), result.end(), [&](const LibraryCollectionPtr& a, const LibraryCollectionPtr& b) {
        const bool fa = a->isFeatured(now), fb = b->isFeatured(now);
        if (fa != fb) return fa;
        // With a date missing, a goes first only if it alone is dated; two undated ones count as
        // equal, which the sort needs for a consistent order.
        if (!a->publishedAt || !b->publishedAt) return a->publishedAt.has_value() && !b->publishedAt;
        return *a->publishedAt > *b->publishedAt;
    });
    return result;
}

}  // namespace brivon
