/*
 * Brings audio onto the timeline as a file clip, a live-input track or an empty track. The sheet
 * runs its dialogs in sequence and checks after them that the page is still there, then hands the
 * choice on. A file goes through an asynchronous chain of import, signal preparation and length
 * probe, and the timeline is edited only in the last step. That chain runs in the application
 * object's context and refers to the container, which must therefore outlive it.
 */
#include "AddAudioSheet.h"

#include "ImportChosenFile.h"
#include "analytics/Analytics.h"
#include "audio/AudioInputController.h"
#include "audio/TrackSignalsStore.h"
#include "show/PlaybackNotifier.h"
#include "widgets/ActionSheet.h"
#include "widgets/MessagePlace.h"
#include "widgets/OpenFileDialog.h"
#include "widgets/ToggleAudioInput.h"
#include "editor/panels/LiveInputDialog.h"
#include "show/TimelineEditor.h"
#include "l10n/AppLocalizations.h"
#include "l10n/L10n.h"
#include "media/BackgroundTask.h"
#include "media/MediaLibrary.h"
#include "media/MediaProbe.h"
#include "media/MediaStoreNotifier.h"
#include "state/Chain.h"
#include "state/Container.h"
#include "state/ErrorText.h"
#include "widgets/DialogHome.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

namespace brivon {

namespace {

// These keys go into the sheet's entries and come back as its answer, so the branches in
// showAddAudioSheet() compare against them.
const QString fileAction = QStringLiteral("file");
const QString liveAction = QStringLiteral("live");
const QString emptyAction = QStringLiteral("empty");

}  // namespace

// Suffixes carry no dot. The list is built on the first call and lives until the program ends, so
// callers may keep the reference.
const QStringList& audioExtensions() {
    static const QStringList extensions{"mp3", "m4a", "aac", "wav", "aiff", "aif", "flac", "ogg", "caf"};
    return extensions;
}

// Failures reach the caller through the future, including a media library that cannot be read. The
// two nested steps each call result(), which rethrows a failure of the step before and skips the
// rest, so a failed import leaves no empty track behind.
QFuture<QString> addAudioFile(state::Container& container, const QString& file, std::optional<Duration> start,
                              std::optional<QString> trackId) {
    std::shared_ptr<MediaLibrary> library;
    try {
        library = container.read(mediaLibraryProvider);
    } catch (...) {
        return failedFuture<QString>();
    }
    // Cuts the last suffix only: "intro.v2.wav" becomes "intro.v2".
    const QString clipName = QFileInfo(file).completeBaseName();
    // The application, not a widget, is the context, so closing the view does not stop an import
    // under way.
    QObject* const app = QCoreApplication::instance();
    return state::then(importChosenFile(*library, file), app,
                       [&container, app, clipName, start, trackId](QFuture<MediaItem> imported) {
        const QString path = imported.result().path();
        const std::optional<QString> stored = requireMediaStore(container.read(mediaStoreProvider))->resolve(path);
        // Signals are requested under the library path that the clip will carry, while the probe
        // gets the path resolved by the media store.
        container.read(trackSignalsStoreProvider)->ensure(path);
        return state::then(probeAudioDuration(stored.value_or(QString())), app,
                           [&container, clipName, start, trackId, path](QFuture<std::optional<Duration>> probed) {
            const Duration length = probed.result().value_or(unprobedAudioLength);
            TimelineEditor& timeline = *container.read(timelineEditorProvider);
            // The track is created here, after import and probe, so that it appears together with
            // its clip.
            const QString track = trackId ? *trackId : timeline.addAudioTrack(std::nullopt, clipName);
            // Without a start, the playhead is read now, when the clip is added, not when the file
            // was chosen.
            const Duration at = start.value_or(container.read(playbackProvider).time);
            return timeline.addAudioClip(track, length, clipName, path, at);
        });
    });
}

QString addLiveInputTrack(QWidget* view, state::Container& container, const QString& name, const AudioTrackInput& input) {
    // Guards the view across the edits below; if it is gone by then, the track stays and the input
    // is left as it is.
    const QPointer<QWidget> alive(view);
    const QString id = container.read(timelineEditorProvider)->addAudioTrack(input, name);
    container.read(analyticsProvider)
        ->track(QStringLiteral("audio.live_track"), {{QStringLiteral("channels"), static_cast<int>(input.channels.size())}});
    // The status check comes first because the call is a toggle and is wanted here only to switch
    // the input on.
    if (alive && container.read(audioInputProvider).status != AudioInputStatus::on) toggleAudioInput(view, container);
    return id;
}

// Offers the live and empty choices only when no track was given, since both create one.
// Cancelling a dialog, or losing the page while one is open, ends with a finished future and no
// edit.
QFuture<void> showAddAudioSheet(QWidget* opener, state::Container& container, std::optional<Duration> start,
                                std::optional<QString> trackId) {
    // The new track or clip needs only the show: the sheets answer to the opener's page, which a
    // relayout does not replace.
    QWidget* const view = DialogHome::of(opener);
    const auto l10n = AppLocalizations::of(view);
    const QPointer<QWidget> alive(view);
    std::vector<ActionSheetEntry> entries{{.action = fileAction,
                                           .title = l10n->audioSheetFile(),
                                           .subtitle = l10n->audioSheetFileSubtitle(),
                                           .icon = QStringLiteral("music-note")}};
    if (!trackId) {
        entries.push_back({.action = liveAction,
                           .title = l10n->audioSheetLive(),
                           .subtitle = l10n->audioSheetLiveSubtitle(),
                           .icon = QStringLiteral("mic")});
        entries.push_back({.action = emptyAction,
                           .title = l10n->audioSheetEmpty(),
                           .subtitle = l10n->audioSheetEmptySubtitle(),
                           .icon = QStringLiteral("plus")});
    }
    const std::optional<QString> chosen = showActionSheet(view, entries);
    // The page can be destroyed while the sheet is open, so alive is tested before view is used
    // again.
    if (!alive || !chosen) return finishedFuture();
    if (*chosen == emptyAction) {
        container.read(timelineEditorProvider)->addAudioTrack();
        return finishedFuture();
    }
    if (*chosen == liveAction) {
        // The dialog chooses the device, its channels and the track's name.
        const std::optional<LiveInputChoice> live = showLiveInputDialog(view, container);
        if (alive && live) addLiveInputTrack(view, container, live->name, live->input);
        return finishedFuture();
    }
    // The type group's label follows the application's language, not the view's.
    const QString typeLabel = container.read(l10nProvider)->audioFileType();
    const std::optional<QString> file = chooseOpenFile(view, l10n->audioSheetFile(), typeLabel, audioExtensions());
    if (!alive || !file) return finishedFuture();
    // The failure is handled in the application's context, so it is logged even if the page has
    // closed; only the message needs the page. As the exception is caught here, the returned
    // future finishes normally.
    return state::then(addAudioFile(container, *file, start, trackId), QCoreApplication::instance(),
                       [alive](QFuture<QString> added) {
        try {
            // The future has already finished, so this does not block; it rethrows a stored
            // failure.
            added.waitForFinished();
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            qWarning().noquote() << "[media] importar falhou:" << state::errorText(error);
            if (alive) {
                const auto l10n = AppLocalizations::of(alive);
                MessagePlace::showMessage(alive, l10n->mediaImportFailed(l10n->failure(error)));
            }
        }
    });
}

}  // namespace brivon
