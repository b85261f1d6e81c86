#pragma once

#include "model/Duration.h"
#include "model/LibraryPaint.h"

#include <QMap>
#include <QString>

#include <memory>
#include <optional>

namespace brivon {

// One downloadable item of the remote content catalogue. Immutable.
struct LibraryItem {
    // Its id ("<collection>/<item>") and kind; its media path is where a download lands.
    std::shared_ptr<const LibraryPaint> paint;
    // Language code → display name.
    QMap<QString, QString> names;
    // Paths under the catalogue's base address.
    QString file;
    std::optional<QString> poster;
    QString sha256;
    // 0 when the catalogue does not tell.
    qint64 bytes = 0;
    std::optional<Duration> duration;
    bool lumaKey = false;

    const QString& id() const { return paint->id; }
    bool isImage() const { return paint->libraryKind == LibraryKind::image; }
    // The name in that language, else in English, else in Portuguese, else the part of the id
    // after its last "/".
    QString name(const QString& language) const;
};

using LibraryItemPtr = std::shared_ptr<const LibraryItem>;

// The text for the language, else for "en", else for "pt", else the fallback.
QString localizedName(const QMap<QString, QString>& names, const QString& language, const QString& fallback);

}  // namespace brivon
