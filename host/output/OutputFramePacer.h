#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <vector>

namespace brivon::host {

// Gives every paced view a tick 60 times a second, from one timer on the main thread, at which
// the view asks for a frame when its picture can have changed. Output windows do not wait for the
// vertical sync, so one slow window never holds the others back.
class OutputFramePacer : public QObject {
    Q_OBJECT
public:
    static constexpr int framesPerSecond = 60;

    explicit OutputFramePacer(QObject* parent = nullptr);

    // Until the view is destroyed. `onTick` runs at every tick; by default the view is repainted.
    void pace(QWidget* view, std::function<void()> onTick = {});
    int pacedViews() const;

    // Without the timer only tick gives the views their ticks (tests count frames per tick).
    void setTimed(bool timed);
    // One tick of every paced view.
    void tick();

private:
    struct Paced {
        QPointer<QWidget> view;
        std::function<void()> onTick;
    };

    void scheduleNext();

    QTimer timer_;
    bool timed_ = true;
    std::vector<Paced> views_;
    std::chrono::steady_clock::time_point start_;
    long long ticks_ = 0;
};

}  // namespace brivon::host
