/*
 * Edits an audio clip's times, fades and volume without writing to the clip it was opened with.
 * The constructor keeps the text each field starts with, and edited compares against it to tell
 * which fields the user changed. Once the dialog is closed, the caller can ask touched whether
 * there is anything to apply and pass the current clip to applyTo for the result.
 */
#include "AudioClipDialog.h"

#include "LabelledField.h"
#include "TimelineTime.h"
#include "VolumeRow.h"
#include "show/TimelineEditor.h"
#include "l10n/AppLocalizations.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace brivon {

namespace {

constexpr int audioClipDialogWidth = 400;

}  // namespace

// opened_ serves twice, as the fields' first content and as the reference for later comparison, so
// both come from the same formatting.
AudioClipDialog::AudioClipDialog(const AudioClip& clip, QWidget* parent)
    : QDialog(parent),
      opened_{timelineTime::secondsText(clip.start), timelineTime::secondsText(clip.length),
              timelineTime::secondsText(clip.fadeIn), timelineTime::secondsText(clip.fadeOut)} {
    const auto l10n = AppLocalizations::of(this);
    auto* layout = beginEditDialog(*this, audioClipDialogWidth, l10n->timelineAudioClipTitle());

    auto* times = new QHBoxLayout;
    times->setSpacing(12);
    start_ = addLabelledField(*times, l10n->timelineStartSeconds(), opened_[0], this, true);
    length_ = addLabelledField(*times, l10n->timelineDurationSeconds(), opened_[1], this, true);
    layout->addLayout(times);
    auto* fades = new QHBoxLayout;
    fades->setSpacing(12);
    fadeIn_ = addLabelledField(*fades, l10n->timelineFadeInSeconds(), opened_[2], this, true);
    fadeOut_ = addLabelledField(*fades, l10n->timelineFadeOutSeconds(), opened_[3], this, true);
    layout->addLayout(fades);

    // touchedVolume_ stays empty until the row reports a volume, which keeps an untouched volume
    // apart from a chosen one.
    volume_ = addVolumeRow(*layout, clip.volume, this, [this](double volume) { touchedVolume_ = volume; });

    buttons_ = makeEditButtons(*this, choice_, l10n->deleteButton());
    layout->addSpacing(4);
    layout->addLayout(buttons_.row);
}

std::optional<Duration> AudioClipDialog::edited(const QLineEdit* field, const QString& opened) const {
    // Compares texts rather than durations, so an untouched field cannot replace the stored time
    // with one its displayed text has rounded.
    if (field->text() == opened) return std::nullopt;
    return timelineTime::parseSeconds(field->text());
}

bool AudioClipDialog::touched() const {
    // The order must match opened_: start, length, fade in, fade out.
    const QLineEdit* fields[] = {start_, length_, fadeIn_, fadeOut_};
    for (int i = 0; i < 4; ++i)
        if (edited(fields[i], opened_[i])) return true;
    return touchedVolume_.has_value();
}

AudioClipPtr AudioClipDialog::applyTo(const AudioClip& current) const {
    // Starts from the clip as it is now, not as it was on opening, so changes made to other values
    // in the meantime survive.
    AudioClip next = current;
    if (const auto start = edited(start_, opened_[0])) next.start = std::max(*start, Duration(0));
    // Set before the fades, which are limited by the new length: with 2 s typed as length and 3 s
    // as fade in, the fade becomes 2 s.
    if (const auto length = edited(length_, opened_[1])) next.length = std::max(*length, TimelineEditor::minClipLength);
    const auto fadeIn = edited(fadeIn_, opened_[2]);
    const auto fadeOut = edited(fadeOut_, opened_[3]);
    if (fadeIn) next.fadeIn = std::clamp(*fadeIn, Duration(0), next.length);
    if (fadeOut) next.fadeOut = std::clamp(*fadeOut, Duration(0), next.length);
    if (touchedVolume_) next.volume = *touchedVolume_;
    return AudioClip::make(std::move(next));
}

}  // namespace brivon
