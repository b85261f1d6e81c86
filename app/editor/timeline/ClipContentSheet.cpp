/*
 * Lets the user choose new content for a clip and hands it to the open clip dialog together with
 * its media duration. The path is action sheet, picker, probe, then ClipDialog::setContent.
 * Effects come back directly, while images and videos arrive through a future. The dialog can go
 * away at each of these waits, so it is held by a QPointer and tested again after each one.
 */
#include "ClipContentSheet.h"

#include "ClipDialog.h"
#include "widgets/ActionSheet.h"
#include "widgets/MessagePlace.h"
#include "editor/library/PickLibraryEffect.h"
#include "editor/pickers/MediaPickers.h"
#include "l10n/AppLocalizations.h"
#include "media/BackgroundTask.h"
#include "media/MediaProbe.h"
#include "model/LibraryPaint.h"
#include "state/ErrorText.h"
#include "state/WhenFinished.h"

#include <QDebug>
#include <QPointer>

namespace brivon {

namespace {

// Keys the sheet returns for the pressed entry; pickClipContent compares against the same
// constants.
const QString imageContent = QStringLiteral("image");
const QString videoContent = QStringLiteral("video");
const QString effectContent = QStringLiteral("effect");

// Sets the content once its media duration is known, while the dialog is open.
void applyContent(QPointer<ClipDialog> dialog, state::Container& container, const PaintSourcePtr& paint) {
    // A null paint is how a cancelled pick ends up here, and it leaves the dialog's content alone.
    if (!dialog || !paint) return;
    state::whenFinished(clipMediaDuration(container, paint), dialog.data(),
                        [dialog, paint](QFuture<std::optional<Duration>> probed) {
        std::optional<Duration> duration;
        try {
            // result() rethrows what the probe threw. The content is still set then, only without
            // a duration, so the dialog hides its media block.
            duration = probed.result();
        } catch (...) {
            // A video that cannot be probed has no media duration.
        }
        if (dialog) dialog->setContent(paint, duration);
    });
}

}  // namespace

QFuture<std::optional<Duration>> clipMediaDuration(state::Container& container, const PaintSourcePtr& paint) {
    try {
        if (const auto* video = paint->as<VideoPaint>()) return probeVideoDuration(container, video->path);
        if (const auto* asset = paint->as<AssetVideoPaint>()) return probeVideoDuration(container, asset->asset, true);
        // A library paint of another kind falls through to the empty result below.
        if (const auto* library = paint->as<LibraryPaint>(); library && library->libraryKind == LibraryKind::video)
            return probeVideoDuration(container, library->path());
    } catch (...) {
        // A failure while starting the probe gives the same finished, empty future as content
        // without a duration, so callers need no second error path.
        return finishedFuture(std::optional<Duration>());
    }
    return finishedFuture(std::optional<Duration>());
}

void pickClipContent(ClipDialog& dialog, state::Container& container) {
    QPointer<ClipDialog> alive = &dialog;
    const auto l10n = AppLocalizations::of(&dialog);
    const std::optional<QString> chosen =
        showActionSheet(&dialog, {{.action = imageContent, .title = l10n->timelineImageFromGallery(), .icon = QStringLiteral("image")},
                                  {.action = videoContent, .title = l10n->timelineVideoFromGallery(), .icon = QStringLiteral("videocam")},
                                  {.action = effectContent, .title = l10n->timelineEffectLibrary(), .icon = QStringLiteral("bolt")}});
    if (!alive || !chosen) return;
    if (*chosen == effectContent) {
        const std::optional<LibraryEffectPtr> effect = pickLibraryEffect(alive, container);
        // Three separate outcomes are ruled out: the dialog is gone, nothing was chosen, or the
        // chosen pointer is null.
        if (alive && effect && *effect) applyContent(alive, container, (*effect)->paint());
        return;
    }
    const QFuture<PaintSourcePtr> picked =
        *chosen == imageContent ? pickImagePaint(alive, container) : pickVideoPaint(alive, container);
    if (!alive) return;
    // The container is captured by reference and must outlive the import.
    state::whenFinished(picked, alive.data(), [alive, &container](QFuture<PaintSourcePtr> done) {
        PaintSourcePtr paint;
        try {
            paint = done.result();
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            qWarning().noquote() << "[media] importar falhou:" << state::errorText(error);
            if (alive) {
                const auto l10n = AppLocalizations::of(alive);
                MessagePlace::showMessage(alive, l10n->mediaImportFailed(l10n->failure(error)));
            }
            return;
        }
        applyContent(alive, container, paint);
    });
}

}  // namespace brivon
