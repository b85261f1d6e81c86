#pragma once

#include "state/Subscription.h"

#include <QWidget>

class QToolButton;

namespace brivon {

class AudioMeter;

namespace state {
class Container;
}

// The microphone toggle: outlined and grey while the input is not on, filled and blue while it is;
// with its meter it shows the default input's levels beside the icon, without it the icon flashes
// red on the beat. A tap runs toggleAudioInput.
class AudioInputButton : public QWidget {
    Q_OBJECT

public:
    AudioInputButton(state::Container& container, bool showMeter, QWidget* parent = nullptr);

    QToolButton* button() const { return button_; }
    AudioMeter* meter() const { return meter_; }

protected:
    bool event(QEvent* event) override;

private:
    void refresh();

    state::Container& container_;
    bool showMeter_;
    QToolButton* button_;
    AudioMeter* meter_;
    // What the icon was last drawn as.
    bool on_ = false;
    QRgb colour_ = 0;
    state::Subscription inputSubscription_;
};

}  // namespace brivon
