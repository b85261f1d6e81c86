/*
 * Builds one row of controls that sets how many beats pass between automatic GOs and shows the
 * tempo of the audio input. Choosing an entry writes the beat count through the scene's notifier
 * and may switch the input on; the count is shown again through setBeats, which the owner calls.
 * The tempo label follows the input's state through a subscription the row holds.
 */
#include "LiveAutoGoRow.h"

#include "LiveCues.h"
#include "audio/AudioInputController.h"
#include "show/SceneNotifier.h"
#include "widgets/AudioInputButton.h"
#include "widgets/ToggleAudioInput.h"
#include "l10n/AppLocalizations.h"
#include "state/Container.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

#include <cmath>
#include <iterator>

namespace brivon {

LiveAutoGoRow::LiveAutoGoRow(state::Container& container, QWidget* parent) : QWidget(parent), container_(container) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    input_ = new AudioInputButton(container_, true, this);
    tempo_ = new QLabel(this);
    tempo_->setProperty("textStyle", QStringLiteral("caption"));
    caption_ = new QLabel(this);
    beats_ = new QComboBox(this);
    beats_->setFocusPolicy(Qt::NoFocus);
    for (const int beats : liveCues::autoGoChoices) beats_->addItem(QString(), beats);
    row->addWidget(input_);
    row->addWidget(tempo_);
    row->addStretch(1);
    row->addWidget(caption_);
    row->addWidget(beats_);
    // activated comes from a user's choice even when the same entry is picked again, so choosing
    // the current count once more can still turn the input on.
    connect(beats_, &QComboBox::activated, this, &LiveAutoGoRow::choose);
    inputSubscription_ = container_.listen(audioInputProvider, [this](const AudioInputState&) { refreshTempo(); });
    refreshTexts();
    refreshTempo();
}

void LiveAutoGoRow::refreshTexts() {
    const auto l10n = AppLocalizations::of(this);
    caption_->setText(l10n->liveAutoGo());
    for (int i = 0; i < beats_->count(); ++i) {
        const int beats = beats_->itemData(i).toInt();
        beats_->setItemText(i, beats == 0 ? l10n->liveAutoGoOff() : l10n->everyNBeats(beats));
    }
    beats_->setAccessibleName(l10n->liveAutoGo());
}

void LiveAutoGoRow::refreshTempo() {
    const AudioInputState input = container_.read(audioInputProvider);
    const auto reading = input.readings.constFind(QString());
    const bool heard = input.status == AudioInputStatus::on && reading != input.readings.constEnd() && reading->fresh;
    // 127.6 shows as 128. A value that is not finite cannot be rounded, so it becomes 0 like an
    // unheard input, and 0 hides the label.
    const long long bpm = heard && std::isfinite(reading->bpm) ? std::llround(reading->bpm) : 0;
    const QString text = bpm >= 1 ? AppLocalizations::of(this)->bpmValue(int(bpm)) : QString();
    if (tempo_->text() != text) tempo_->setText(text);
    tempo_->setVisible(!text.isEmpty());
}

void LiveAutoGoRow::setBeats(int beats) {
    const QSignalBlocker quiet(beats_);
    const int index = beats_->findData(beats);
    // findData gives -1 for a count that is not a choice, and index -1 would leave the box blank.
    beats_->setCurrentIndex(index >= 0 ? index : 0);
}

void LiveAutoGoRow::choose(int index) {
    const int beats = beats_->itemData(index).toInt();
    container_.notifier(sceneProvider).setAutoGoBeats(beats);
    // The status check keeps the toggle away from an input that is already on; choosing 0 leaves
    // the input as it is.
    if (beats > 0 && container_.read(audioInputProvider).status != AudioInputStatus::on) toggleAudioInput(this, container_);
}

}  // namespace brivon
