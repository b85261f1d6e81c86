/*
 * Toggles the input through its notifier, and once that has finished reads the resulting status
 * and reports a refusal to the user. The container is held by reference, so it must outlive the
 * toggle; the view may go away sooner.
 */
#include "ToggleAudioInput.h"

#include "MessagePlace.h"
#include "audio/AudioInputController.h"
#include "l10n/AppLocalizations.h"
#include "state/Container.h"
#include "state/WhenFinished.h"

#include <QPointer>
#include <QPromise>
#include <QWidget>

#include <memory>

namespace brivon {

QFuture<void> toggleAudioInput(QWidget* view, state::Container& container) {
    // QPromise cannot be copied, so the callback shares it, which also keeps it alive after this
    // function returns.
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    const QFuture<void> toggled = container.notifier(audioInputProvider).toggle();
    // Stopping may fail with the host's error; the input is off either way.
    state::whenFinished(toggled, view, [view = QPointer<QWidget>(view), &container, done](const QFuture<void>&) {
        if (view && view->isVisible()) {
            const AudioInputStatus status = container.read(audioInputProvider).status;
            const auto l10n = AppLocalizations::of(view);
            if (status == AudioInputStatus::denied)
                MessagePlace::showMessage(view, l10n->audioInputDenied());
            else if (status == AudioInputStatus::unavailable)
                MessagePlace::showMessage(view, l10n->audioInputUnavailable());
        }
        done->finish();
    });
    return done->future();
}

}  // namespace brivon
