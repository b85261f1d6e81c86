/*
 * Turns a media path into a file path below one of two folders, or into nothing. The text of the
 * path is checked first, then it is joined to the media root or the asset folder, and last the
 * file system is asked where links on the way really lead. The file itself need not exist, and the
 * answer holds for the disk as it was during the call.
 */
#include "brv_media_path.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

namespace brv {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view assetsPrefix = "assets/";

bool isInside(std::string_view path, std::string_view folder) {
    // The slash test keeps siblings out: "/media2/a" starts with "/media" but does not lie inside
    // it.
    return path == folder || (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

std::string withoutTrailingSlashes(std::string_view folder) {
    while (folder.size() > 1 && folder.back() == '/') {
        folder.remove_suffix(1);
    }
    return std::string(folder);
}

// The candidate, when the deepest thing on its way that exists (a link counts, also one that
// leads nowhere) really lies inside the folder.
std::optional<std::string> containedIn(const std::string& folder, const std::string& candidate) {
    std::error_code error;
    const fs::path realFolder = fs::canonical(folder, error);
    // Nothing exists there yet, so no link can lead out.
    if (error) {
        return candidate;
    }
    // Climbs from the candidate towards the folder until something exists. With only "/m/library"
    // on disk, "/m/library/a/b.png" is cut to "/m/library/a", then to "/m/library", which is the
    // part that gets resolved.
    std::string probe = candidate;
    while (isInside(probe, folder)) {
        if (fs::exists(fs::symlink_status(probe, error))) {
            const fs::path real = fs::canonical(probe, error);
            // Both sides are resolved, because the folder itself may be reached through a link. A
            // link that leads nowhere makes canonical fail and is refused here.
            if (error || !isInside(real.native(), realFolder.native())) {
                return std::nullopt;
            }
            return candidate;
        }
        const std::size_t slash = probe.rfind('/');
        if (slash == std::string::npos) {
            break;
        }
        probe.resize(slash);
    }
    return std::nullopt;
}

std::optional<std::string> below(std::string_view folder, std::string_view relative) {
    const std::string clean = withoutTrailingSlashes(folder);
    if (clean.empty() || clean.front() != '/') {
        return std::nullopt;
    }
    std::string candidate = clean == "/" ? std::string() : clean;
    candidate += '/';
    candidate += relative;
    return containedIn(clean, candidate);
}

}  // namespace

bool mediaPathWellFormed(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos || path.find('\\') != std::string_view::npos) {
        return false;
    }
    static constexpr std::array<std::string_view, 4> roots{"library", "projects", "collections", "assets"};
    std::size_t segments = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find('/', start);
        const std::string_view segment = path.substr(start, end == std::string_view::npos ? end : end - start);
        // A leading, doubled or trailing slash gives an empty segment, so "library//a" and
        // "library/a/" both fail.
        if (segment.empty() || segment == "." || segment == "..") {
            return false;
        }
        if (segments == 0 && std::find(roots.begin(), roots.end(), segment) == roots.end()) {
            return false;
        }
        ++segments;
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return segments >= 2;
}

std::optional<std::string> resolveMediaPath(std::string_view root, std::string_view assetFolder,
                                            std::string_view path) {
    if (!mediaPathWellFormed(path)) {
        return std::nullopt;
    }
    // The prefix is dropped for assets but kept for the rest: "assets/a.png" becomes "a.png" below
    // the asset folder, while "library/a.png" keeps its first segment below the root.
    if (path.starts_with(assetsPrefix)) {
        return below(assetFolder, path.substr(assetsPrefix.size()));
    }
    return below(root, path);
}

}  // namespace brv
