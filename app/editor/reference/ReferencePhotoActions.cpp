/*
 * Obtains a reference photo and calibrates it. pickReferencePhoto() gets a file from the webcam or
 * a file dialog, imports it into the media library and yields its media path, leaving it to the
 * caller to set the photo. showCalibrationDialog() works on the photo already in the scene and
 * writes the picked quad back.
 */
#include "ReferencePhotoActions.h"

#include "QuadPickerDialog.h"
#include "analytics/Analytics.h"
#include "show/DerivedScenes.h"
#include "show/SceneNotifier.h"
#include "widgets/DialogHome.h"
#include "widgets/OpenFileDialog.h"
#include "editor/pickers/ImportChosenFile.h"
#include "editor/webcam/WebcamDialog.h"
#include "l10n/AppLocalizations.h"
#include "l10n/L10n.h"
#include "media/BackgroundTask.h"
#include "media/MediaLibrary.h"
#include "project/CurrentProjectNotifier.h"
#include "state/Container.h"


namespace brivon {

// Built on first use and kept for the program's life, so the returned reference stays valid.
const QStringList& referencePhotoExtensions() {
    static const QStringList extensions{"jpg", "jpeg", "png", "heic", "webp"};
    return extensions;
}

QFuture<std::optional<QString>> pickReferencePhoto(state::Container& container, QWidget* view, bool camera) {
    container.read(analyticsProvider)->track(QStringLiteral("photo.reference"), {{QStringLiteral("camera"), camera}});
    // Without an open project there is nowhere to import to; the caller gets a finished, empty
    // result, the same as for a cancelled choice.
    if (!container.read(currentProjectProvider)) return finishedFuture(std::optional<QString>());

    // Declared outside the branch so that the import's continuation can hold a copy; it stays
    // empty for a chosen file.
    std::optional<WebcamStill> still;
    std::optional<QString> source;
    if (camera) {
        still = showWebcamCapture(view);
        if (still) source = still->path;
    } else {
        const auto l10n = AppLocalizations::of(view);
        // The type group's label follows the application's language.
        const QString typeLabel = container.read(l10nProvider)->mediaImagesType();
        source = chooseOpenFile(view, l10n->referenceChoosePhoto(), typeLabel, referencePhotoExtensions());
    }
    if (!source) return finishedFuture(std::optional<QString>());

    const std::shared_ptr<MediaLibrary> library = container.read(mediaLibraryProvider);
    // The still's folder stays until the import is done with it.
    return importChosenFile(*library, *source).then(QtFuture::Launch::Sync, [still](const MediaItem& item) {
        return std::optional<QString>(item.path());
    });
}

// Does nothing when the first output has no photo, so it can be called without checking.
void showCalibrationDialog(QWidget* view, state::Container& container) {
    const std::optional<ReferencePhoto> photo = container.read(editorSceneProvider)->outputs.front()->reference;
    if (!photo) return;
    const auto l10n = AppLocalizations::of(view);
    // The calibration is the show's: the dialog answers to the page, which a relayout does not replace.
    const std::optional<Quad> quad =
        showQuadPickerDialog(DialogHome::of(view), container, l10n->referenceCalibrationTitle(), l10n->referenceCalibrationHint(),
                             std::vector<QPointF>(photo->quad.begin(), photo->quad.end()), photo->path);
    // A cancelled dialog leaves the scene untouched and adds no change.
    if (!quad) return;
    // Builds on the photo read before the dialog opened, replacing its quad.
    container.notifier(sceneProvider).setReference(photo->copyWith(*quad));
}

}  // namespace brivon
