/*
 * Builds the edit form of an audio track and keeps what the user changed apart from what was only
 * shown. The constructor fills the rows from the track; later volume and mute events land in
 * optionals that start empty. touched() and applyTo() read those optionals and the trimmed name,
 * so both can be asked after the dialog closes.
 */
#include "AudioTrackDialog.h"

#include "LabelledField.h"
#include "VolumeRow.h"
#include "widgets/ToggleSwitch.h"
#include "l10n/AppLocalizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace brivon {

namespace {

constexpr int trackDialogWidth = 400;

}  // namespace

AudioTrackDialog::AudioTrackDialog(const AudioTrack& track, QWidget* parent)
    : QDialog(parent), openedName_(track.name) {
    const auto l10n = AppLocalizations::of(this);
    auto* layout = beginEditDialog(*this, trackDialogWidth, l10n->timelineAudioTrackTitle());

    name_ = addLabelledField(*layout, l10n->timelineNameLabel(), track.name, this);

    volume_ = addVolumeRow(*layout, track.volume, this, [this](double volume) { touchedVolume_ = volume; });

    mute_ = new ToggleSwitch(this);
    // Set before the signal is connected, so that showing the stored state does not count as a
    // touch.
    mute_->setChecked(track.muted);
    mute_->setAccessibleName(l10n->timelineMuteTrack());
    connect(mute_, &ToggleSwitch::toggled, this, [this](bool on) { touchedMute_ = on; });
    auto* muteRow = new QHBoxLayout;
    muteRow->setContentsMargins(0, 0, 0, 0);
    muteRow->addWidget(new QLabel(l10n->timelineMuteTrack(), this), 1);
    muteRow->addWidget(mute_);
    layout->addLayout(muteRow);

    buttons_ = makeEditButtons(*this, choice_, l10n->timelineRemoveTrack());
    layout->addSpacing(4);
    layout->addLayout(buttons_.row);
}

bool AudioTrackDialog::touched() const {
    const QString typed = name_->text().trimmed();
    // The optionals are tested for presence, not value: a volume of 0 or a mute switched off still
    // counts.
    return (!typed.isEmpty() && typed != openedName_) || touchedVolume_ || touchedMute_;
}

AudioTrackPtr AudioTrackDialog::applyTo(const AudioTrack& current) const {
    const QString typed = name_->text().trimmed();
    AudioTrack::Changes changes;
    if (!typed.isEmpty() && typed != openedName_) changes.name = typed;
    // An empty optional leaves the field of `current` as it is.
    changes.muted = touchedMute_;
    changes.volume = touchedVolume_;
    return current.copyWith(changes);
}

}  // namespace brivon
