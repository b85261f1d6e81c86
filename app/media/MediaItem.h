#pragma once

#include "MediaKind.h"
#include "model/Json.h"

#include <QDateTime>
#include <QString>

namespace brivon {

// One file of the media library: stored once under "library/" and named by its content.
struct MediaItem {
    // The first 32 hexadecimal digits, lower case, of the SHA-256 of the file's bytes.
    QString id;
    // Lower case with its dot; empty for a file without one.
    QString ext;
    // What the user sees.
    QString name;
    qint64 size = 0;
    MediaKind kind = MediaKind::image;
    // Local time of the import.
    QDateTime added;

    // "library/" + id + ext, relative to the media root.
    QString path() const { return QStringLiteral("library/") + id + ext; }

    static bool isValidId(const QString& id);
    // "" or a dot and 1 to 16 of a-z, 0-9, "_" and "-": always one file name in one folder.
    static bool isValidExtension(const QString& ext);

    // The six keys in a fixed order.
    Json toJson() const;
    // Absent keys take their defaults: no extension, no name, size 0, an image, added at the
    // epoch; a fractional size is cut toward zero. FormatError for a missing or malformed id or
    // extension, JsonTypeError for a name or size of another type.
    static MediaItem fromJson(const Json& json);

    bool operator==(const MediaItem&) const = default;
};

}  // namespace brivon
