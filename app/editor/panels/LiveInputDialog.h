#pragma once

#include "audio/AudioDevice.h"
#include "model/AudioTrack.h"
#include "model/AudioTrackInput.h"

#include <QDialog>
#include <QString>

#include <optional>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace brivon {

namespace state {
class Container;
}

// A live-input track's name and input, as the dialog answers.
struct LiveInputChoice {
    QString name;
    AudioTrackInput input;
};

// The choices of input channels for a device with `count` channels, 0-based: all channels (the
// empty list), then the pairs [0, 1], [2, 3]… from four channels on, then each single channel
// from two channels on.
std::vector<std::vector<int>> channelChoices(int count);

// Picks a device, a choice of its channels and a track name. The name follows the device and the
// channels until the user types in it.
class LiveInputDialog : public QDialog {
    Q_OBJECT

public:
    LiveInputDialog(std::vector<AudioDevice> devices, AudioTrackPtr existing, QWidget* parent);

    // What "Add" or "Save" answers; none without a device.
    std::optional<LiveInputChoice> choice() const;

    QComboBox* deviceBox() const { return deviceBox_; }
    QComboBox* channelBox() const { return channelBox_; }
    QLineEdit* nameField() const { return nameField_; }
    QPushButton* confirmButton() const { return confirm_; }

private:
    void pickDevice(int index);
    void pickChannels(int index);
    void fillChannels();
    // The suggested name in the field, unless the user typed there.
    void suggest();
    QString suggestedName() const;
    QString channelsLabel(const std::vector<int>& channels) const;

    std::vector<AudioDevice> devices_;
    std::optional<AudioDevice> device_;
    std::vector<int> channels_;
    std::vector<std::vector<int>> choices_;
    bool nameEdited_ = false;
    QComboBox* deviceBox_ = nullptr;
    QComboBox* channelBox_ = nullptr;
    QLineEdit* nameField_ = nullptr;
    QPushButton* confirm_ = nullptr;
};

// Asks the host for its input devices, then shows the dialog over the view and waits: the chosen
// name and input, or none when cancelled or when the view went away meanwhile. With `existing`
// it changes that live-input track ("Save"), else it adds one ("Add").
std::optional<LiveInputChoice> showLiveInputDialog(QWidget* view, state::Container& container,
                                                   AudioTrackPtr existing = nullptr);

}  // namespace brivon
