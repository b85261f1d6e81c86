#pragma once

#include <QString>

#include <optional>

namespace brivon {

enum class MediaKind { image, video, audio };

// By the lower-case extension of the path: video and audio extensions are listed, everything
// else (no extension too) is an image.
MediaKind mediaKindOf(const QString& path);

// "image", "video", "audio": the index's text.
QString mediaKindName(MediaKind kind);
std::optional<MediaKind> mediaKindByName(const QString& name);

// The extension of the path's last segment, lower case with its dot ("" without one; a name
// that only starts with a dot has none).
QString lowerExtension(const QString& path);

}  // namespace brivon
