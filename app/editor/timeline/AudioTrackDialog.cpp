#include "AudioTrackDialog.h"

#include "LabelledField.h"
#include "editor/controls/ToggleSwitch.h"
#include "l10n/AppLocalizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace brivon {

namespace {

constexpr int trackDialogWidth = 400;

}  // namespace

AudioTrackDialog::AudioTrackDialog(const AudioTrack& track, QWidget* parent)
    : QDialog(parent), openedName_(track.name), volumeValue_(track.volume) {
    const auto l10n = AppLocalizations::of(this);
    auto* layout = beginEditDialog(*this, trackDialogWidth, l10n->timelineAudioTrackTitle());

    name_ = addLabelledField(*layout, l10n->timelineNameLabel(), track.name, this);

    volumeText_ = new QLabel(this);
    volumeText_->setProperty("textStyle", QStringLiteral("bodySmall"));
    volume_ = new QSlider(Qt::Horizontal, this);
    volume_->setRange(0, volumeSteps);
    volume_->setValue(static_cast<int>(std::lround(std::clamp(track.volume, 0.0, 1.0) * volumeSteps)));
    connect(volume_, &QSlider::valueChanged, this, [this](int position) {
        volumeValue_ = static_cast<double>(position) / volumeSteps;
        touchedVolume_ = volumeValue_;
        showVolume();
    });
    auto* volumeRow = new QHBoxLayout;
    volumeRow->setSpacing(12);
    volumeRow->addWidget(volumeText_);
    volumeRow->addWidget(volume_, 1);
    layout->addLayout(volumeRow);
    showVolume();

    mute_ = new ToggleSwitch(this);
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

void AudioTrackDialog::showVolume() {
    const auto l10n = AppLocalizations::of(this);
    volumeText_->setText(l10n->volumePercent(static_cast<int>(std::lround(volumeValue_ * 100))));
    volume_->setAccessibleName(volumeText_->text());
}

bool AudioTrackDialog::touched() const {
    const QString typed = name_->text().trimmed();
    return (!typed.isEmpty() && typed != openedName_) || touchedVolume_ || touchedMute_;
}

AudioTrackPtr AudioTrackDialog::applyTo(const AudioTrack& current) const {
    const QString typed = name_->text().trimmed();
    AudioTrack::Changes changes;
    if (!typed.isEmpty() && typed != openedName_) changes.name = typed;
    changes.muted = touchedMute_;
    changes.volume = touchedVolume_;
    return current.copyWith(changes);
}

}  // namespace brivon
