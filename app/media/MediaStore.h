#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace brivon {

// Reaching the media root before the engine's store was initialised.
class MediaStoreNotReady : public std::logic_error {
public:
    MediaStoreNotReady() : std::logic_error("MediaStore.init() não foi chamado") {}
};

// The media root of one UI engine (the user's documents folder) and the application's asset
// folder. Every media path of a scene, an archive, the library index or a peer is relative to
// the root and is turned into a file only through resolve().
class MediaStore {
public:
    // Both absolute; an empty asset folder resolves no "assets/" path.
    explicit MediaStore(QString root, QString assetFolder = {});

    const QString& root() const { return root_; }
    const QString& assetFolder() const { return assetFolder_; }

    // The one gate for media paths: the absolute file a media path names, or none when the path
    // is not a well-formed media path, its folder is empty or it leads out of that folder through
    // a link. A path that fails is missing media. "assets/" paths are read from the asset folder,
    // never from the root. The rules are the engine's and the host's too (brv_media_path.h).
    std::optional<QString> resolve(const QString& mediaPath) const;

    // Relative, "/" as the only separator, no empty, "." or ".." segment, no NUL, and below one
    // of "library/", "projects/", "collections/" or "assets/".
    static bool isWellFormed(const QString& mediaPath);

    // The asset folder installed beside the executable, or none.
    static QString findAssetFolder();

private:
    QString root_;
    QString assetFolder_;
};

}  // namespace brivon
