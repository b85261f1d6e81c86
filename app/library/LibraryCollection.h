#pragma once

#include "FeaturedWindow.h"
#include "LibraryItem.h"

#include <QDateTime>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace brivon {

// A collection of the remote content catalogue. Immutable.
struct LibraryCollection {
    QString id;
    QMap<QString, QString> names;
    std::vector<LibraryItemPtr> items;
    std::optional<QDateTime> publishedAt;
    std::vector<FeaturedWindow> featured;

    // The name in that language, else in English, else in Portuguese, else the id.
    QString name(const QString& language) const { return localizedName(names, language, id); }
    bool isFeatured(const QDateTime& at) const;
};

using LibraryCollectionPtr = std::shared_ptr<const LibraryCollection>;

}  // namespace brivon
