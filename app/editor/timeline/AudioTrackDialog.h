#pragma once

#include "EditButtons.h"
#include "model/AudioTrack.h"

#include <QDialog>

#include <optional>

class QLineEdit;
class QSlider;

namespace brivon {

class ToggleSwitch;

// The dialog of a file track: its name, volume and mute switch, and Remove track. It changes no
// scene: after it closes, what the user changed is read from it.
class AudioTrackDialog : public QDialog {
    Q_OBJECT

public:
    AudioTrackDialog(const AudioTrack& track, QWidget* parent);

    EditChoice choice() const { return choice_; }
    // A new name that is not blank, or a touched volume or mute switch.
    bool touched() const;
    // The track now with what the user changed in the dialog: a new name unless it is blank, the
    // volume and the mute flag when touched. Other fields keep their values.
    AudioTrackPtr applyTo(const AudioTrack& current) const;

    QLineEdit* nameField() const { return name_; }
    QSlider* volumeSlider() const { return volume_; }
    ToggleSwitch* muteSwitch() const { return mute_; }
    const EditButtons& buttons() const { return buttons_; }

private:
    QString openedName_;
    std::optional<double> touchedVolume_;
    std::optional<bool> touchedMute_;
    EditChoice choice_ = EditChoice::none;
    QLineEdit* name_;
    QSlider* volume_;
    ToggleSwitch* mute_;
    EditButtons buttons_;
};

}  // namespace brivon
