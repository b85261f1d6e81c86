/*
 * Decides from a source key alone whether it names a video, and turns a key into the path of a
 * file on disk. The two lookups share no state; a path comes back only if a file, not a folder, is
 * there at the time of the call.
 */
#include "GlMediaFiles.h"

#include "media/MediaStore.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace brivon {

bool GlMediaFiles::isVideoKey(std::string_view key) {
    static constexpr std::array<std::string_view, 9> videoExtensions{"mp4", "mov", "m4v", "webm", "mkv",
                                                                     "avi", "mpg", "mpeg", "3gp"};
    const std::size_t dot = key.rfind('.');
    // With no dot, dot + 1 would wrap to 0 and the bare key "mp4" would pass as a video.
    if (dot == std::string_view::npos || key.find('/', dot) != std::string_view::npos) return false;
    std::string extension(key.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(videoExtensions.begin(), videoExtensions.end(), extension) != videoExtensions.end();
}

std::optional<QString> GlMediaFiles::existingFile(const QString& key, const QString& mediaRoot) {
    // The asset folder stays where it is for the whole run.
    static const QString assets = MediaStore::findAssetFolder();
    const std::optional<QString> file = MediaStore(mediaRoot, assets).resolve(key);
    if (!file || !QFileInfo(*file).isFile()) return std::nullopt;
    return file;
}

}  // namespace brivon
