#pragma once

#include "EditButtons.h"
#include "model/AudioClip.h"

#include <QDialog>

#include <optional>

class QLineEdit;
class QSlider;

namespace brivon {

// The dialog of a clip on an audio track: start, duration and fades as typed seconds, and the
// volume. It changes no scene: after it closes, the fields the user changed are read from it.
class AudioClipDialog : public QDialog {
    Q_OBJECT

public:
    AudioClipDialog(const AudioClip& clip, QWidget* parent);

    EditChoice choice() const { return choice_; }
    // A field was edited into another number of seconds, or the volume moved.
    bool touched() const;
    // The clip now with what the user changed: a field whose text was edited and reads as seconds
    // replaces its value (start not before 0, length at least 200 ms, fades within the clip), a
    // touched volume replaces the volume. Everything else stays exactly as it is.
    AudioClipPtr applyTo(const AudioClip& current) const;

    QLineEdit* startField() const { return start_; }
    QLineEdit* lengthField() const { return length_; }
    QLineEdit* fadeInField() const { return fadeIn_; }
    QLineEdit* fadeOutField() const { return fadeOut_; }
    QSlider* volumeSlider() const { return volume_; }
    const EditButtons& buttons() const { return buttons_; }

private:
    // The field's duration when its text differs from the one it opened with.
    std::optional<Duration> edited(const QLineEdit* field, const QString& opened) const;

    QString opened_[4];
    std::optional<double> touchedVolume_;
    EditChoice choice_ = EditChoice::none;
    QLineEdit* start_;
    QLineEdit* length_;
    QLineEdit* fadeIn_;
    QLineEdit* fadeOut_;
    QSlider* volume_;
    EditButtons buttons_;
};

}  // namespace brivon
