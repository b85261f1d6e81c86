#pragma once

#include "LibraryCollection.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace brivon {

// The remote content catalogue: its collections in document order. Immutable.
struct LibraryCatalog {
    std::vector<LibraryCollectionPtr> collections;
    // The lowest application version that may use it.
    std::optional<QString> minApp;

    // Collections featured at `now` first, then newest publication first (an undated one after
    // every dated one); ties keep the catalogue's order.
    std::vector<LibraryCollectionPtr> ordered(const QDateTime& now) const;
};

using LibraryCatalogPtr = std::shared_ptr<const LibraryCatalog>;

}  // namespace brivon
