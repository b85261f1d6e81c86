#pragma once

#include "EditButtons.h"
#include "model/Clip.h"

#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QWidget;

namespace brivon {

class ToggleSwitch;
class ValueSlider;

// The dialog of a layer clip: start, duration, fades and opacity; while the content has a media
// duration, the media block (trim, speed, loop and, for a video file, its volume); the content
// button. It edits a working copy and never the scene: after it closes, the fields the user
// touched are read from it.
class ClipDialog : public QDialog {
    Q_OBJECT

public:
    // `startLimit` is the top of the start slider: the timeline's length plus 60 s.
    ClipDialog(const Clip& clip, Duration startLimit, QWidget* parent);

    EditChoice choice() const { return choice_; }
    // The user changed a field.
    bool touched() const;
    const Clip& working() const { return working_; }
    // The clip now with the fields the user changed, each within its range: start not before 0,
    // fades within the clip, trim within the media.
    ClipPtr applyTo(const Clip& current) const;

    // New content with its media duration (none for content that is not a video): the trim
    // starts again at 0.
    void setContent(PaintSourcePtr paint, std::optional<Duration> mediaDuration);
    // Asked when the content button is pressed; the dialog stays open meanwhile.
    void setContentPicker(std::function<void(ClipDialog&)> picker) { picker_ = std::move(picker); }

    // The top of the duration slider in seconds.
    double lengthLimit() const;

    ValueSlider* startSlider() const { return start_; }
    ValueSlider* lengthSlider() const { return length_; }
    ValueSlider* fadeInSlider() const { return fadeIn_; }
    ValueSlider* fadeOutSlider() const { return fadeOut_; }
    ValueSlider* opacitySlider() const { return opacity_; }
    QWidget* mediaBlock() const { return media_; }
    ValueSlider* trimSlider() const { return trim_; }
    ValueSlider* speedSlider() const { return speed_; }
    ToggleSwitch* loopSwitch() const { return loop_; }
    ValueSlider* volumeSlider() const { return volume_; }
    QLabel* speedNote() const { return speedNote_; }
    QPushButton* contentButton() const { return content_; }
    const EditButtons& buttons() const { return buttons_; }

private:
    enum Field { start, length, fadeIn, fadeOut, opacity, trim, speed, loop, volume, paint, fieldCount };

    void change(Field field, const Clip::Changes& changes);
    void refresh();

    Clip working_;
    double startLimit_;
    bool touched_[fieldCount] = {};
    EditChoice choice_ = EditChoice::none;
    std::function<void(ClipDialog&)> picker_;

    ValueSlider* start_;
    ValueSlider* length_;
    ValueSlider* fadeIn_;
    ValueSlider* fadeOut_;
    ValueSlider* opacity_;
    QWidget* media_;
    QLabel* mediaText_;
    ValueSlider* trim_;
    ValueSlider* speed_;
    ToggleSwitch* loop_;
    ValueSlider* volume_;
    QLabel* speedNote_;
    QPushButton* content_;
    EditButtons buttons_;
};

}  // namespace brivon
