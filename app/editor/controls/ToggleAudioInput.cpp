/*
 * Toggles the audio input and reports a failed start in the view's message place.
 */
#include "ToggleAudioInput.h"

#include "MessagePlace.h"
#include "audio/AudioInputController.h"
#include "l10n/AppLocalizations.h"
#include "state/Container.h"

#include <QPointer>
#include <QWidget>

namespace brivon {

void toggleAudioInput(QWidget* view, state::Container& container) {
    const QPointer<QWidget> alive(view);
    container.notifier(audioInputProvider).toggle();
    // The input stays toggled when the view is gone; only the message is dropped.
    if (!alive) return;
    // Read after the toggle to get its outcome; statuses other than the two below show nothing.
    const AudioInputStatus status = container.read(audioInputProvider).status;
    const auto l10n = AppLocalizations::of(alive);
    if (status == AudioInputStatus::denied)
        MessagePlace::showMessage(alive, l10n->audioInputDenied());
    else if (status == AudioInputStatus::unavailable)
        MessagePlace::showMessage(alive, l10n->audioInputUnavailable());
}

}  // namespace brivon
