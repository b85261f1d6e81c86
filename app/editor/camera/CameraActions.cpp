/*
 * Turns pictures from the linked camera into the edited output's reference photo, either by a
 * single shot or by an automatic mapping. Both paths are chains of futures that store the photo
 * through the scene notifier and tell the outcome on the view. The single shot is bound to the
 * view and ends with it. The mapping is bound to the camera link instead, because it changes the
 * output mode and has to restore it whether or not the view is still there.
 */
#include "CameraActions.h"

#include "show/DerivedScenes.h"
#include "show/OutputModeNotifier.h"
#include "show/SceneNotifier.h"
#include "widgets/MessagePlace.h"
#include "editor/reference/LiveReference.h"
#include "editor/reference/ReferencePhotoActions.h"
#include "l10n/AppLocalizations.h"
#include "media/FileOps.h"
#include "media/MediaStoreNotifier.h"
#include "net/CameraLink.h"
#include "platform/SurfaceDetector.h"
#include "project/CurrentProjectNotifier.h"
#include "project/ProjectStore.h"
#include "state/Chain.h"
#include "state/Container.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace brivon::cameraActions {

namespace {

// The auto-map's photo and the rectangles found in it.
struct MappedShot {
    std::optional<QString> path;
    std::vector<Quad> rectangles;
};

// The editor scene is already restricted to the edited output, so the front output is the edited
// one.
std::optional<ReferencePhoto> cameraEditedPhoto(state::Container& container) {
    return container.read(editorSceneProvider)->outputs.front()->reference;
}

// Last step of the auto-map, run once the output mode is back. Without a photo it tells so and
// leaves both the reference and the live view as they were.
void useMappedShot(state::Container& container, QWidget* view, const MappedShot& shot) {
    const auto l10n = AppLocalizations::of(view);
    if (!shot.path) {
        MessagePlace::showMessage(view, l10n->referenceNoSnapshot());
        return;
    }
    SceneNotifier& scene = container.notifier(sceneProvider);
    if (shot.rectangles.empty()) {
        // The reference is stored before the calibration opens, so that the dialog has the new
        // photo to work on. No quad is given here; the user sets the corners.
        scene.setReference(ReferencePhoto{.path = *shot.path});
        MessagePlace::showMessage(view, l10n->cameraAutoMapNotFound());
        // The calibration may run its own event loop, in which the view can be destroyed; a plain
        // pointer would not show that.
        const QPointer<QWidget> alive(view);
        showCalibrationDialog(view, container);
        if (!alive) return;
    } else {
        // With several rectangles the first in the detector's order is taken and the rest are
        // ignored.
        scene.setReference(ReferencePhoto{.path = *shot.path, .quad = shot.rectangles.front()});
        MessagePlace::showMessage(view, l10n->cameraAutoMapFound());
    }
    container.notifier(liveReferenceProvider).set(true);
}

}  // namespace

// Must be called from inside a catch block: elsewhere std::current_exception() is null and there
// is no failure to describe. The log line is written even without a view.
void tellFailure(QWidget* view, const char* what) {
    const std::exception_ptr error = std::current_exception();
    qWarning().noquote() << "[camera]" << what << state::errorText(error);
    if (!view) return;
    const auto l10n = AppLocalizations::of(view);
    MessagePlace::showMessage(view, l10n->referenceActionFailed(l10n->failure(error)));
}

QString photoFolder(state::Container& container) {
    const ProjectPtr project = container.read(currentProjectProvider);
    // "library/" is the media folder of no project.
    return project ? ProjectStore::mediaDirOf(project->id) : QStringLiteral("library");
}

void takeReferencePhoto(state::Container& container, QWidget* view) {
    // Read before the shot is taken, because storing the new photo replaces the reference whose
    // quad is carried over.
    const std::optional<ReferencePhoto> previous = cameraEditedPhoto(container);
    QFuture<std::optional<QString>> taken = container.read(cameraLinkProvider)->snapshot(photoFolder(container));
    state::whenFinished(taken, view, [&container, view, previous](QFuture<std::optional<QString>> result) {
        try {
            // Rethrows a failure stored in the future, which the catch below then tells. The
            // result count is checked next because a cancelled future finishes without any value
            // to read.
            result.waitForFinished();
            if (result.resultCount() == 0 || !result.result()) {
                MessagePlace::showMessage(view, AppLocalizations::of(view)->referenceNoSnapshot());
                return;
            }
            ReferencePhoto photo{.path = *result.result()};
            if (previous) photo.quad = previous->quad;
            container.notifier(sceneProvider).setReference(photo);
            if (!previous) showCalibrationDialog(view, container);
        } catch (...) {
            tellFailure(view, "foto da câmera de rede falhou:");
        }
    });
}

QFuture<void> autoMap(state::Container& container, QWidget* view, std::chrono::milliseconds settle) {
    const std::shared_ptr<CameraLink> link = container.read(cameraLinkProvider);
    // The link lives as long as the engine: the mode is put back even when the view is gone.
    QObject* context = link.get();
    OutputModeNotifier& mode = container.notifier(outputModeProvider);
    const OutputMode before = container.read(outputModeProvider);
    // Set before the settle timer starts, so that the wait covers the time the outputs need to
    // show the pattern.
    mode.set(OutputMode::testPattern);

    // A QPromise cannot be copied, so it sits behind a shared pointer, which the timer's lambda
    // keeps alive after this function has returned.
    auto shown = std::make_shared<QPromise<void>>();
    shown->start();
    QTimer::singleShot(settle, context, [shown] { shown->finish(); });
    const QString folder = photoFolder(container);
    QFuture<std::optional<QString>> shot =
        state::then(shown->future(), context, [link, folder](QFuture<void>) { return link->snapshot(folder); });
    QFuture<MappedShot> mapped = state::then(shot, context, [&container, context](QFuture<std::optional<QString>> done) -> QFuture<MappedShot> {
        const std::optional<QString> path = done.result();
        // No photo is not a failure: an empty shot runs on through the chain, and useMappedShot
        // tells the user.
        if (!path) return QtFuture::makeReadyFuture(MappedShot{});
        // The detector needs the resolved path, while the scene is given the stored one, `*path`.
        const std::optional<QString> absolute = requireMediaStore(container.read(mediaStoreProvider))->resolve(*path);
        if (!absolute) throw FileError(QStringLiteral("[camera] caminho de mídia inválido: ") + *path);
        return state::then(SurfaceDetector::detectRectangles(container, *absolute), context,
                           [path](QFuture<std::vector<Quad>> found) { return MappedShot{path, found.result()}; });
    });
    // The chain goes on without the view, so the last step has to find out whether it still exists
    // before it shows anything.
    const QPointer<QWidget> alive(view);
    return state::then(mapped, context, [&container, &mode, before, alive](QFuture<MappedShot> done) {
        // Comes before the result is read, because result() throws when an earlier step failed and
        // would skip the lines after it.
        mode.set(before);
        const MappedShot shot = done.result();  // a failure propagates once the mode is back
        if (alive) useMappedShot(container, alive, shot);
    });
}

}  // namespace brivon::cameraActions
