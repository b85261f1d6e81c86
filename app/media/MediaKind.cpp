/*
 * Derives a media kind from a path's extension and maps kinds to and from their index text. The
 * kind rests on the name alone; no file is opened.
 */
#include "MediaKind.h"

#include <QStringList>

namespace brivon {

MediaKind mediaKindOf(const QString& path) {
    static const QStringList videos{"mp4", "mov", "m4v", "webm", "mkv", "avi"};
    static const QStringList sounds{"mp3", "m4a", "aac", "wav", "ogg", "flac", "aiff"};
    const QString extension = lowerExtension(path).mid(1);
    if (videos.contains(extension)) return MediaKind::video;
    if (sounds.contains(extension)) return MediaKind::audio;
    return MediaKind::image;
}

QString mediaKindName(MediaKind kind) {
    switch (kind) {
    case MediaKind::image:
        return QStringLiteral("image");
    case MediaKind::video:
        return QStringLiteral("video");
    case MediaKind::audio:
        return QStringLiteral("audio");
    }
    return QStringLiteral("image");
}

QString lowerExtension(const QString& path) {
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // "a/Clip.tar.GZ" gives ".gz". A dot at position 0, as in ".hidden", counts as part of the
    // name, and -1 means no dot.
    if (dot <= 0) return {};
    return name.mid(dot).toLower();
}

std::optional<MediaKind> mediaKindByName(const QString& name) {
    // Compares against mediaKindName, so both directions share one spelling; the match is
    // case-sensitive.
    for (MediaKind kind : {MediaKind::image, MediaKind::video, MediaKind::audio})
        if (mediaKindName(kind) == name) return kind;
    return std::nullopt;
}

}  // namespace brivon
