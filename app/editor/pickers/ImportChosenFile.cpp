/*
 * Checks a chosen path before the media library reads it; a path that is no regular file gives an
 * already failed future, not an exception.
 */
#include "ImportChosenFile.h"

#include "media/BackgroundTask.h"
#include "media/MediaLibrary.h"

#include <QFileInfo>

namespace brivon {

QFuture<MediaItem> importChosenFile(MediaLibrary& library, const QString& path, std::optional<QString> name) {
    if (!QFileInfo(path).isFile()) return failedFuture<MediaItem>(std::make_exception_ptr(NotARegularFile(path)));
    return library.import(path, {.name = std::move(name)});
}

}  // namespace brivon
