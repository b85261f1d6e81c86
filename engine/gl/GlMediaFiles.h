#pragma once

#include <QString>

#include <optional>
#include <string_view>

namespace brivon {

// How the GPU renderer finds the files of its source keys.
class GlMediaFiles {
public:
    // Whether the key's extension, in any letter case, is that of a video file.
    static bool isVideoKey(std::string_view key);

    // The existing file a key names under the media root's rules (MediaStore::resolve): "assets/"
    // keys in the application's asset folder, other keys below a media root that is not empty;
    // none otherwise, or when nothing exists there (yet).
    static std::optional<QString> existingFile(const QString& key, const QString& mediaRoot);
};

}  // namespace brivon
