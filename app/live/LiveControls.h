#pragma once

#include "model/OutputState.h"
#include "state/Subscription.h"

#include <QMetaObject>
#include <QWidget>

#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;

namespace brivon {

class ConnectionDot;
class LiveAutoGoRow;
class LiveBigButton;
class LivePreview;

namespace state {
class Container;
}

// The live screen's main column: preview, time and projectors, progress, GO, the automatic GO,
// transport, master level with its fade, and the output modes. It follows the editor's state
// holders and changes them through their writers; the automatic GO listens to the live input for
// as long as the column exists.
class LiveControls : public QWidget {
    Q_OBJECT

public:
    LiveControls(state::Container& container, QWidget* parent = nullptr);
    ~LiveControls() override;

    // Gives the preview the height that `available` leaves beside the other controls.
    void fitPreview(int available);
    // To the next cue (when there are cues) and playing.
    void go();
    // A fade to 0 when the master is above half, else to 1, over the scene's fade time.
    void toggleFade();
    // The given mode, or back to normal when it is on.
    void toggleMode(OutputMode mode);

    LiveBigButton* goButton() const { return go_; }
    LiveBigButton* previousButton() const { return previous_; }
    LiveBigButton* playButton() const { return play_; }
    LiveBigButton* stopButton() const { return stop_; }
    LiveBigButton* fadeButton() const { return fade_; }
    LiveBigButton* patternButton() const { return pattern_; }
    LiveBigButton* blackoutButton() const { return blackout_; }
    LiveAutoGoRow* autoGoRow() const { return autoGo_; }
    QLabel* timeLabel() const { return time_; }
    QLabel* lengthLabel() const { return length_; }
    QLabel* masterLabel() const { return master_; }
    QSlider* masterSlider() const { return masterSlider_; }
    QPushButton* projectorsButton() const { return projectors_; }
    QProgressBar* progressBar() const { return progress_; }
    LivePreview* preview() const { return preview_; }

private:
    // Everything but the projectors' line, which follows the displays and the scene's outputs.
    void refresh();
    void refreshPreview();
    void refreshProjectors();
    void beatCounted(long long counted);

    state::Container& container_;
    LivePreview* preview_;
    QLabel* time_;
    QLabel* length_;
    ConnectionDot* dot_;
    QPushButton* projectors_;
    QProgressBar* progress_;
    LiveBigButton* go_;
    LiveAutoGoRow* autoGo_;
    LiveBigButton* previous_;
    LiveBigButton* play_;
    LiveBigButton* stop_;
    QLabel* master_;
    QSlider* masterSlider_;
    LiveBigButton* fade_;
    LiveBigButton* pattern_;
    LiveBigButton* blackout_;
    // The live beat counter last seen; -1 while the input is not on.
    std::optional<long long> counted_;
    std::vector<state::Subscription> subscriptions_;
    std::vector<QMetaObject::Connection> connections_;
};

}  // namespace brivon
