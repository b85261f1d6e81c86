/*
 * Carries out the wizard's actions on the test pattern, the reference photo and the surface. A
 * picked photo becomes the scene's reference, and detection or hand-set corners then refine the
 * area marked on it. The surface stays in `state_.surface` as a draft until `applySurface` writes
 * it to a layer of the scene. `state_.busy` is set while rectangles are being sought and holds
 * back the other photo actions that test it. Dialogs and futures can outlast the screen or the
 * photo, so results are checked against the current state before use.
 */
#include "SimpleWizardScreen.h"

#include "WizardPickers.h"
#include "WizardSurface.h"
#include "show/OutputModeNotifier.h"
#include "show/SceneNotifier.h"
#include "editor/reference/ReferenceFile.h"
#include "l10n/AppLocalizations.h"
#include "l10n/L10n.h"
#include "net/NetOutputs.h"
#include "platform/DisplayChannel.h"
#include "platform/DisplayProvider.h"
#include "platform/SurfaceDetector.h"
#include "state/Container.h"
#include "state/ErrorText.h"
#include "state/WhenFinished.h"

#include <QDebug>
#include <QPointer>

namespace brivon {

// Works as a toggle: a call while the pattern is shown turns it off. With a station chosen only
// the output mode changes, while a local display also has its output opened or closed.
void SimpleWizardScreen::openProjector() {
    const std::shared_ptr<DisplayChannel> display = container_.read(displayProvider);
    const QString output = DisplayChannel::firstOutputId;
    const auto showPattern = [this] {
        // Writes only on a real change, so a repeated call does not set the same mode again.
        if (container_.read(outputModeProvider) != OutputMode::testPattern)
            container_.notifier(outputModeProvider).set(OutputMode::testPattern);
    };
    if (state_.stationChosen) {
        const auto outputs = container_.read(netOutputsProvider);
        // A silent station gets the change once it answers again; the user learns it is waiting.
        if (outputs->isSilent(output)) showMessage(AppLocalizations::of(this)->projectorsNotAnswering());
        // The station keeps its link: it stops showing the pattern as a window would close.
        if (patternShown()) return container_.notifier(outputModeProvider).set(OutputMode::normal);
        // The state goes out with the change, and again whenever the link connects.
        showPattern();
        if (!outputs->isConnected(output)) showMessage(AppLocalizations::of(this)->projectorsNoResponse());
        return;
    }
    if (patternShown()) return tellFailure(display->closeOutput(output), "saída não fechou:");
    // An empty id means no screen was chosen; it is passed on as nullopt so that `openOutput`
    // never gets an empty string as a screen id.
    const std::optional<QString> screen =
        state_.displayId.isEmpty() ? std::nullopt : std::optional<QString>(state_.displayId);
    tellFailure(display->openOutput(output, screen), "saída não abriu:", showPattern);
}

// Puts the picked photo into the scene at once with the whole picture as its area, then narrows
// that area when detection finds a rectangle.
void SimpleWizardScreen::takePhoto(bool camera) {
    if (state_.busy) return;
    // `photo()` may run a dialog, and the screen can be deleted before it returns. No member may
    // be touched after the call until this pointer has been tested.
    const QPointer<SimpleWizardScreen> self(this);
    QFuture<std::optional<QString>> picked;
    // Picking can fail in two places: by throwing here, or later through the future, where
    // `result()` rethrows. Both end in the same `failed` call.
    try {
        picked = container_.read(wizardPickersProvider).photo(container_, this, camera);
    } catch (...) {
        if (!self) return;
        return failed("foto de referência falhou:", std::current_exception());
    }
    // The picker's dialog may have outlived this screen.
    if (!self) return;
    state::whenFinished(picked, this, [this](QFuture<std::optional<QString>> done) {
        std::optional<QString> path;
        try {
            path = done.result();
        } catch (...) {
            return failed("foto de referência falhou:", std::current_exception());
        }
        // An empty path means there is no photo to use, so the scene and the state stay as they
        // were.
        if (!path || !shown()) return;
        SceneNotifier& scene = container_.notifier(sceneProvider);
        // The unit square covers the whole photo. It is the area that remains if detection finds
        // nothing.
        scene.setReference(ReferencePhoto{*path, 0.5, wizardSurface::unitSquare()});
        // The old surface was marked on the previous photo, so its corners mean nothing on the new
        // one.
        state_.surface.reset();
        state_.busy = true;
        state_.hint.reset();
        refresh();
        // The callback runs after this lambda has returned, so it keeps its own copy of the path.
        detectIn(*path, [this, path = *path](std::vector<Quad> found) {
            // Only the first rectangle is used, whatever the number found. With none, the unit
            // square set above stays.
            if (!found.empty()) container_.notifier(sceneProvider).setReference(ReferencePhoto{path, 0.5, found.front()});
            const auto l10n = AppLocalizations::of(this);
            state_.busy = false;
            state_.hint = found.empty() ? l10n->wizardPatternNotFound() : l10n->wizardPatternFound();
            refresh();
        });
    });
}

// Hands `done` the rectangles found in a photo. A file that can't be resolved, a detector that
// throws and a photo without rectangles all give an empty list, so callers handle a single case.
// The result is dropped when the screen is not shown.
void SimpleWizardScreen::detectIn(const QString& mediaPath, std::function<void(std::vector<Quad>)> done) {
    const std::optional<QString> file = referenceFile(container_, mediaPath);
    QFuture<std::vector<Quad>> detection;
    try {
        detection = file ? SurfaceDetector::detectRectangles(container_, *file)
                         : QtFuture::makeReadyFuture(std::vector<Quad>());
    } catch (...) {
        // A throw at the start becomes a failed future, so the handler below is the one place that
        // deals with errors.
        detection = QtFuture::makeExceptionalFuture<std::vector<Quad>>(std::current_exception());
    }
    state::whenFinished(detection, this, [this, done = std::move(done)](QFuture<std::vector<Quad>> found) {
        if (!shown()) return;
        std::vector<Quad> quads;
        try {
            // A cancelled or failed future holds no result, and `result()` must not be asked for
            // one. `waitForFinished()` then rethrows a stored exception, which takes a failure to
            // the catch instead of passing it off as an empty success.
            if (found.resultCount() > 0) quads = found.result();
            found.waitForFinished();
        } catch (...) {
            // The hint asks the user to mark the area by hand, as when nothing was found.
            qWarning().noquote() << "[wizard] detecção de retângulos falhou:" << state::errorText(std::current_exception());
            quads.clear();
        }
        done(std::move(quads));
    });
}

// Lets the user correct the projected area by hand, starting from the area the photo has now.
void SimpleWizardScreen::calibrate() {
    const std::optional<ReferencePhoto> reference = photo();
    if (!reference || state_.busy) return;
    const auto l10n = AppLocalizations::of(this);
    const QPointer<SimpleWizardScreen> self(this);
    const std::optional<Quad> quad = container_.read(wizardPickersProvider)
                                         .corners(container_, this, l10n->wizardProjectionCorners(),
                                                  l10n->wizardProjectionCornersHint(), reference->quad, reference->path);
    // `self` has to be tested first, because `shown()` is itself a call on this screen. Without a
    // quad the old area is kept.
    if (!self || !shown() || !quad) return;
    // The photo may have changed meanwhile; the corners belong to the one that is there now.
    const std::optional<ReferencePhoto> now = photo();
    if (now) container_.notifier(sceneProvider).setReference(now->copyWith(*quad));
}

// Looks for the surface inside the current photo. The projected area only guides the choice and is
// not changed.
void SimpleWizardScreen::detectSurface() {
    const std::optional<ReferencePhoto> reference = photo();
    if (!reference) return;
    state_.busy = true;
    state_.hint.reset();
    refresh();
    detectIn(reference->path, [this](std::vector<Quad> found) {
        // The photo is read again because it may have been replaced or removed during detection;
        // the choice is made against the area it has now.
        const std::optional<ReferencePhoto> now = photo();
        const std::optional<Quad> pick = now ? wizardSurface::pickSurface(found, now->quad) : std::nullopt;
        const auto l10n = AppLocalizations::of(this);
        state_.busy = false;
        // Assigned even when empty, so a failed search also clears a surface marked earlier.
        state_.surface = pick;
        state_.hint = pick ? l10n->wizardSurfaceFound() : l10n->wizardSurfaceNotFound();
        refresh();
    });
}

void SimpleWizardScreen::editSurface() {
    const std::optional<ReferencePhoto> reference = photo();
    if (!reference || state_.busy) return;
    const auto l10n = AppLocalizations::of(this);
    const QPointer<SimpleWizardScreen> self(this);
    const std::optional<Quad> quad =
        container_.read(wizardPickersProvider)
            .corners(container_, this, l10n->wizardSurfaceCorners(), l10n->wizardSurfaceCornersHint(),
                     state_.surface.value_or(reference->quad), reference->path);
    if (!self || !shown() || !quad) return;
    state_.surface = *quad;
    refresh();
}

// No surface stands for the whole projection, so clearing the draft is enough here; the scene
// follows with the next `applySurface`.
void SimpleWizardScreen::useWholeProjection() {
    if (state_.busy) return;
    state_.surface.reset();
    refresh();
}

void SimpleWizardScreen::applySurface() {
    // The corners were marked on the photo, while a layer's shape lies on the output, hence the
    // conversion before the shape is built.
    const Quad corners = wizardSurface::surfaceOnOutput(photo(), state_.surface);
    const ShapePtr shape = Shape::quad(std::vector<QPointF>(corners.begin(), corners.end()));
    SceneNotifier& scene = container_.notifier(sceneProvider);
    // A layer made by an earlier call is reshaped as long as the scene still has it, so applying
    // twice does not leave two layers. If it has been removed, a new one is added below.
    if (state_.layerId && container_.read(sceneProvider)->mappingById(*state_.layerId)) {
        scene.setShape(*state_.layerId, shape);
        return;
    }
    const QString id = scene.addBlank();
    // An empty id means no layer was added; `layerId` is then left alone and there is nothing to
    // rename or shape.
    if (id.isEmpty()) return;
    scene.rename(id, container_.read(l10nProvider)->wizardSurfaceLayer());
    state_.layerId = id;
    scene.setShape(id, shape);
}

}  // namespace brivon
