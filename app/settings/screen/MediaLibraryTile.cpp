/*
 * Shows how many bytes the media library folder holds and runs the cleaning of unused media. A
 * cleaning goes through a chain of futures: save the open project, let the library list the scenes
 * in use and remove the rest, read the size again, then report. The busy flag is set at the start
 * and cleared by the finish step, and showState turns it into either the button or the spinner.
 * Callbacks that may outlive the tile reach it through a guarded pointer.
 */
#include "MediaLibraryTile.h"

#include "SettingsTexts.h"
#include "show/SceneNotifier.h"
#include "widgets/BusySpinner.h"
#include "widgets/MessagePlace.h"
#include "l10n/AppLocalizations.h"
#include "l10n/L10n.h"
#include "media/BackgroundTask.h"
#include "media/MediaLibrary.h"
#include "project/CurrentProjectNotifier.h"
#include "project/ProjectStore.h"
#include "state/Container.h"
#include "state/WhenFinished.h"

#include <QDebug>
#include <QLabel>
#include <QPointer>
#include <QPromise>
#include <QPushButton>

namespace brivon {

MediaLibraryTile::MediaLibraryTile(state::Container& container, QWidget* parent)
    : SettingsTile(QStringLiteral("media-library"), QString(), parent), container_(container) {
    clean_ = new QPushButton;
    clean_->setProperty("variant", QStringLiteral("text"));
    connect(clean_, &QPushButton::clicked, this, [this] { cleanUnused(); });
    setTrailing(clean_);
    spinner_ = new BusySpinner(20);
    spinner_->setFixedSize(20, 20);
    setTrailing(spinner_);
    // This sets the button's text and shows the state, so the button and the spinner must both
    // exist by now.
    retranslate();
    l10nSubscription_ = container_.listen(l10nProvider, [this](const auto&) { retranslate(); });
    refresh();
}

void MediaLibraryTile::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    setSubtitle(l10n->settingsMediaLibrarySubtitle());
    clean_->setText(l10n->settingsCleanUnused());
    showState();
}

void MediaLibraryTile::showState() {
    const auto l10n = AppLocalizations::of(this);
    // Until a size has been read, the title shows an ellipsis in its place.
    titleLabel()->setText(l10n->mediaLibrarySize(size_ ? formatLibrarySize(*size_) : QStringLiteral("…")));
    clean_->setVisible(!busy_);
    spinner_->setVisible(busy_);
}

// The returned future finishes without an error even when the size cannot be read; the title then
// keeps the last known size. That lets a cleaning report its outcome regardless of this step.
QFuture<void> MediaLibraryTile::refresh() {
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    try {
        QPointer<MediaLibraryTile> self(this);
        // What the folder holds: a station's downloads are not in the index.
        state::whenFinished(container_.read(mediaLibraryProvider)->folderBytes(), this, [self, done](QFuture<qint64> total) {
            try {
                if (self) {
                    self->size_ = total.result();
                    self->showState();
                }
            } catch (...) {
            }
            done->finish();
        });
    } catch (...) {
        done->finish();
    }
    return done->future();
}

QFuture<void> MediaLibraryTile::cleanUnused() {
    // A call during a cleaning starts nothing and gets a finished future, not the one of the
    // cleaning under way.
    if (busy_) return finishedFuture();
    busy_ = true;
    showState();
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QPointer<MediaLibraryTile> self(this);
    // Common end of success and failure. The promise is finished even if the tile is gone, so that
    // a caller waiting on it is released.
    const auto finish = [self, done](const std::optional<QString>& message) {
        if (self) {
            self->busy_ = false;
            self->showState();
            if (message) MessagePlace::showMessage(self, *message);
        }
        done->finish();
    };
    // Only a library error is told to the user, as an aborted cleaning. Other standard exceptions
    // go to the log, and the tile just leaves its busy state.
    const auto failed = [self, finish](std::exception_ptr error) {
        std::optional<QString> message;
        try {
            std::rethrow_exception(error);
        } catch (const MediaLibraryError&) {
            if (self) message = AppLocalizations::of(self)->settingsCleanAborted();
        } catch (const std::exception& other) {
            qWarning().noquote() << "[settings] limpeza da biblioteca falhou:" << other.what();
        }
        finish(message);
    };
    try {
        state::Container& container = container_;
        // The open project's pending edits are written first, so its scene is counted as it is.
        state::whenFinished(container.notifier(currentProjectProvider).flush(), this, [this, &container, finish, failed](QFuture<void> flushed) {
            try {
                // The future is already finished, so this does not block; it rethrows an error
                // stored by the save.
                flushed.waitForFinished();
            } catch (const std::exception& error) {
                // The editor's scene is counted below even when its save failed.
                qWarning().noquote() << "[settings] projeto aberto não gravado antes da limpeza:" << error.what();
            }
            try {
                // The library lists the projects itself, so that imports and migrations that end
                // meanwhile still count.
                const auto listScenes = [this, &container] {
                    return container.read(projectStoreProvider)->scenesInUse().then(this, [&container](ScenesInUse inUse) {
                        // The open scene is added to the saved ones. If its save failed, media
                        // used only in the unsaved edits would otherwise count as unused and be
                        // removed.
                        if (container.read(currentProjectProvider))
                            if (ScenePtr open = container.read(sceneProvider)) inUse.scenes.push_back(open);
                        return inUse;
                    });
                };
                state::whenFinished(container.read(mediaLibraryProvider)->cleanUnusedListing(listScenes), this,
                                    [this, finish, failed](QFuture<CleanResult> cleaned) {
                    try {
                        // result() rethrows a failure of the cleaning, which the catch below
                        // passes on.
                        const CleanResult result = cleaned.result();
                        // The message waits for the new size, so the title is up to date when the
                        // tile stops being busy.
                        state::whenFinished(refresh(), this, [this, finish, result](QFuture<void>) {
                            finish(AppLocalizations::of(this)->cleanedMedia(result.removed, formatLibrarySize(result.bytes)));
                        });
                    } catch (...) {
                        failed(std::current_exception());
                    }
                });
            } catch (...) {
                failed(std::current_exception());
            }
        });
    } catch (...) {
        failed(std::current_exception());
    }
    return done->future();
}

}  // namespace brivon
