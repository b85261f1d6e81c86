#pragma once

#include "model/AudioTrack.h"
#include "state/Subscription.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

namespace brivon {

class AudioMeter;
struct AudioInputState;
class ElidedLabel;
class PointerGesture;

namespace state {
class Container;
}

// The lane of a live-input track: a faint red box with the input's meter while it delivers sound
// and a line saying what the track does, which device it listens to, or that the device is not
// available. A double tap anywhere asks to edit the input.
class LiveInputLane : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor borderColor MEMBER borderColor_)

public:
    LiveInputLane(state::Container& container, std::function<void()> edit, QWidget* parent = nullptr);

    void display(AudioTrackPtr track, double width);

    AudioMeter* meter() const { return meter_; }
    ElidedLabel* text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The meter and the line.
    void refresh();
    void inputChanged();
    bool unavailable(const AudioInputState& input) const;
    void showMeter(const AudioInputState& input);
    void showText(const AudioInputState& input);

    state::Container& container_;
    AudioTrackPtr track_;
    AudioMeter* meter_;
    ElidedLabel* text_;
    PointerGesture* gesture_;
    std::optional<bool> shownUnavailable_;
    state::Subscription inputSubscription_;
    QColor borderColor_ = QColor::fromRgba(0xFF2C2D33);
};

}  // namespace brivon
