/*
 * Turns a file dialog's answer into a paint that refers to the imported media item. The image and
 * video entry points differ only in their texts, extensions and paint type, and share one template
 * for the rest. Cancelling gives a finished null paint, while a failure arrives through the
 * future.
 */
#include "MediaPickers.h"

#include "ImportChosenFile.h"
#include "widgets/OpenFileDialog.h"
#include "l10n/AppLocalizations.h"
#include "media/BackgroundTask.h"
#include "media/MediaLibrary.h"
#include "state/Container.h"

#include <QFileInfo>

namespace brivon {

namespace {

// Paint must offer a static make() that takes the stored item's path; the paint therefore points
// at the library's item, not at the file the user chose.
template <class Paint>
QFuture<PaintSourcePtr> pickPaint(QWidget* view, state::Container& container, const QString& title,
                                  const QString& typeLabel, const QStringList& extensions) {
    const std::optional<QString> chosen = chooseOpenFile(view, title, typeLabel, extensions);
    if (!chosen) return finishedFuture(PaintSourcePtr());
    std::shared_ptr<MediaLibrary> library;
    try {
        // Reading the provider may throw, and the catch turns that into a failed future so that
        // callers have one failure path to handle.
        library = container.read(mediaLibraryProvider);
    } catch (...) {
        return failedFuture<PaintSourcePtr>();
    }
    // The continuation is skipped when the import fails, and the failure passes on to the returned
    // future.
    return importChosenFile(*library, *chosen, QFileInfo(*chosen).fileName())
        .then(QtFuture::Launch::Sync, [](const MediaItem& item) -> PaintSourcePtr { return Paint::make(item.path()); });
}

}  // namespace

const QStringList& imageExtensions() {
    static const QStringList extensions{"jpg", "jpeg", "png", "heic", "heif", "webp", "gif"};
    return extensions;
}

const QStringList& videoExtensions() {
    static const QStringList extensions{"mp4", "mov", "m4v", "webm"};
    return extensions;
}

QFuture<PaintSourcePtr> pickImagePaint(QWidget* view, state::Container& container) {
    const auto l10n = AppLocalizations::of(view);
    return pickPaint<ImagePaint>(view, container, l10n->mediaPickImageTitle(), l10n->mediaImagesType(), imageExtensions());
}

QFuture<PaintSourcePtr> pickVideoPaint(QWidget* view, state::Container& container) {
    const auto l10n = AppLocalizations::of(view);
    return pickPaint<VideoPaint>(view, container, l10n->mediaPickVideoTitle(), l10n->mediaVideosType(), videoExtensions());
}

}  // namespace brivon
