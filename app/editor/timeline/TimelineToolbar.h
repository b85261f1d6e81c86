#pragma once

#include "model/Duration.h"

#include <QWidget>

#include <map>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace brivon {

// The timeline's toolbar: transport, loop and keyframe recording, the playhead time, the clip,
// marker, audio and zoom actions (gathered in "More actions" in the compact form) and the
// expand button. It only shows: each press is told as an action that the panel runs.
class TimelineToolbar : public QWidget {
    Q_OBJECT

public:
    static constexpr int barHeight = 48;

    enum class Action {
        previousMarker,
        play,
        stop,
        nextMarker,
        loop,
        record,
        selectRange,
        removeClip,
        addClip,
        split,
        addMarker,
        addAudioTrack,
        zoomOut,
        zoomIn,
        more,
        expand
    };

    // What the controls show and allow.
    struct View {
        bool playing = false;
        bool loop = false;
        bool recording = false;
        bool expanded = true;
        bool hasMarkers = false;
        // A layer that can take a clip is selected.
        bool canAddClip = false;
        bool clipSelected = false;
        Duration length{0};

        bool operator==(const View&) const = default;
    };

    TimelineToolbar(bool compact, QWidget* parent = nullptr);

    void display(const View& view);
    // The playhead time only: the one thing that changes at every clock tick.
    void showTime(Duration time);
    // Where the quick output controls go.
    void setTrailing(QWidget* controls);

    // A control, or null when the form has none.
    QToolButton* button(Action action) const;
    QLabel* timeLabel() const { return time_; }
    QLabel* lengthLabel() const { return length_; }

signals:
    void triggered(Action action);

protected:
    bool event(QEvent* event) override;

private:
    QToolButton* addButton(Action action, const QString& icon, int iconSize = 20);
    void retranslate();

    bool compact_;
    View view_;
    bool shown_ = false;
    QHBoxLayout* row_;
    std::map<Action, QToolButton*> buttons_;
    QLabel* time_;
    QLabel* length_ = nullptr;
    QString shownTime_;
};

}  // namespace brivon
