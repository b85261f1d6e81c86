#pragma once

// The rules every reader of media files follows, in plain C++ so that the engine, the app and the
// host share them: a media path is relative, "/"-separated, without empty, "." or ".." segments,
// without NUL or backslash, and below "library/", "projects/", "collections/" or "assets/". It
// names a file below the media root ("assets/" paths: below the asset folder), and only when no
// link on its way leads out of that folder.

#include <optional>
#include <string>
#include <string_view>

namespace brv {

bool mediaPathWellFormed(std::string_view path);

// The file `path` names, or none when the path is not well formed, its folder is empty (no media
// root, no asset folder) or a link leads out of it. Both folders are absolute; trailing
// separators do not count.
std::optional<std::string> resolveMediaPath(std::string_view root, std::string_view assetFolder,
                                            std::string_view path);

}  // namespace brv
