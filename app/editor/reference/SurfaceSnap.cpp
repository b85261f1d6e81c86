/*
 * Turns a surface detected in the output's reference photo into the corners of a layer.
 * detectSurfaceForLayer takes the photo and its calibration quad from the edited scene's first
 * output, starts the detector and returns; the continuation passes the quads through
 * firstMappedSurface to snapLayerToSurface, whose text becomes the message. The calibration is
 * captured before the detection starts, while the selection is read only after it ends, so a layer
 * selected in between is the one that moves.
 */
#include "SurfaceSnap.h"

#include "ReferenceFile.h"
#include "show/DerivedScenes.h"
#include "show/SceneNotifier.h"
#include "show/SelectionNotifier.h"
#include "widgets/MessagePlace.h"
#include "l10n/AppLocalizations.h"
#include "media/BackgroundTask.h"
#include "model/Finite.h"
#include "platform/SurfaceDetector.h"
#include "state/Container.h"
#include "state/ErrorText.h"
#include "state/WhenFinished.h"

#include <QDebug>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace brivon {

std::optional<Quad> photoPointsToOutput(const Quad& calibration, const Quad& found) {
    std::optional<Homography> inverse;
    // The calibration maps output to photo, so photo points need its inverse. With an axis-aligned
    // calibration from 0.25 to 0.75 both ways, the photo point (0.375, 0.5) becomes (0.25, 0.5) in
    // the output.
    if (const std::optional<Homography> toPhoto = unitSquareToQuad(calibration)) inverse = invertHomography(*toPhoto);
    Quad mapped = found;
    if (inverse)
        std::transform(found.begin(), found.end(), mapped.begin(),
                       [&](const QPointF& point) { return applyHomography(*inverse, point); });
    // One corner without a finite image rejects the whole quad, so no layer vertex is ever set
    // from it.
    if (!std::all_of(mapped.begin(), mapped.end(), [](const QPointF& point) { return isFinite(point); }))
        return std::nullopt;
    return mapped;
}

std::optional<Quad> firstMappedSurface(const Quad& calibration, const std::vector<Quad>& found) {
    for (const Quad& surface : found)
        if (std::optional<Quad> mapped = photoPointsToOutput(calibration, surface)) return mapped;
    return std::nullopt;
}

QString snapLayerToSurface(state::Container& container, const Quad& points, const AppLocalizations& l10n) {
    SceneNotifier& scene = container.notifier(sceneProvider);
    QuadMappingPtr layer;
    // The layer stays null when nothing is selected or the selected id is not a mapping of the
    // scene; both lead to a new blank layer.
    if (const std::optional<QString> selected = container.read(selectionProvider))
        layer = container.read(sceneProvider)->mappingById(*selected);
    const bool fourCorners = layer && (layer->shape->kind == ShapeKind::quad || layer->shape->kind == ShapeKind::ellipse);
    if (!fourCorners) {
        const QString id = scene.addBlank();
        // No layer was made; the empty text makes the caller show no message.
        if (id.isEmpty()) return {};
        scene.setShape(id, Shape::quad(std::vector<QPointF>(points.begin(), points.end())));
        return l10n.referenceBlankLayerCreated();
    }
    const QString name = layer->displayName(l10n);
    // Checked before any value is written, so a locked layer keeps its vertices.
    if (layer->locked) return l10n.referenceLayerLocked(name);
    // All eight coordinates go into one setValues call, which keeps the snap a single step.
    SceneNotifier::Values values;
    for (int i = 0; i < 4; ++i) {
        values.emplace_back(AnimProp::vertexX(i), points[std::size_t(i)].x());
        values.emplace_back(AnimProp::vertexY(i), points[std::size_t(i)].y());
    }
    scene.setValues(layer->id, values);
    return l10n.verticesSnapped(name);
}

QFuture<void> detectSurfaceForLayer(QWidget* view, state::Container& container) {
    const OutputDefPtr output = container.read(editorSceneProvider)->outputs.front();
    if (!output->reference) return finishedFuture();
    const Quad calibration = output->reference->quad;
    // The outcome goes to the page's snack bar in the language of now, even when the view that
    // asked has gone meanwhile.
    const QPointer<QWidget> host = MessagePlace::nearestHost(view);
    const std::shared_ptr<const AppLocalizations> l10n = AppLocalizations::of(view);
    const auto tell = [host](const QString& text) {
        if (host && !text.isEmpty()) MessagePlace::showMessage(host, text);
    };
    const std::optional<QString> file = referenceFile(container, output->reference->path);
    if (!file) {
        tell(l10n->referenceNoSurface());
        return finishedFuture();
    }
    QFuture<std::vector<Quad>> detection;
    // Covers a detector that throws before it returns a future; failures during the detection
    // surface in the continuation below.
    try {
        detection = SurfaceDetector::detectRectangles(container, *file);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        qWarning().noquote() << "[editor] detecção de superfície falhou:" << state::errorText(error);
        tell(l10n->referenceDetectFailed(l10n->failure(error)));
        return finishedFuture();
    }
    // A promise of its own, so that the returned future ends after the message rather than with
    // the detection, and ends normally after a failure too. It is shared because a QPromise can
    // only be moved, while a lambda may have to be copied.
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> finished = done->future();
    QObject* context = host ? static_cast<QObject*>(host.data()) : view;
    state::whenFinished(detection, context, [&container, calibration, l10n, tell, done](QFuture<std::vector<Quad>> found) {
        try {
            found.waitForFinished();  // rethrows the detection's failure
            // A future that ended without a result, as a cancelled one does, has nothing for
            // result() to return. An empty list of surfaces is a result and goes on to the "no
            // surface" message.
            if (found.resultCount() == 0) {
                done->finish();
                return;
            }
            const std::optional<Quad> points = firstMappedSurface(calibration, found.result());
            tell(points ? snapLayerToSurface(container, *points, *l10n) : l10n->referenceNoSurface());
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            qWarning().noquote() << "[editor] detecção de superfície falhou:" << state::errorText(error);
            tell(l10n->referenceDetectFailed(l10n->failure(error)));
        }
        done->finish();
    });
    return finished;
}

}  // namespace brivon
