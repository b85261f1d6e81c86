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
// vertical sync, so one slow window never holds the others back. After half a second in which no
// view asked for a frame the ticks come ten times a second, until a view asks again or wake is
// called.
class OutputFramePacer : public QObject {
    Q_OBJECT
public:
    static constexpr int framesPerSecond = 60;
    static constexpr int ticksBeforeRest = framesPerSecond / 2;
    static constexpr std::chrono::milliseconds restingInterval{100};

    explicit OutputFramePacer(QObject* parent = nullptr);

    // Until the view is destroyed. `onTick` runs at every tick and tells whether the view asked for
    // a frame; by default the view is repainted at every tick.
    void pace(QWidget* view, std::function<bool()> onTick = {});
    int pacedViews() const;
    // Back to 60 ticks a second at once: something new is on its way.
    void wake();
    bool isResting() const { return idleTicks_ >= ticksBeforeRest; }

    // Without the timer only tick gives the views their ticks (tests count frames per tick).
    void setTimed(bool timed);
    // One tick of every paced view.
    void tick();

private:
    struct Paced {
        QPointer<QWidget> view;
        std::function<bool()> onTick;
    };

    void restart();
    void scheduleNext();

    QTimer timer_;
    bool timed_ = true;
    std::vector<Paced> views_;
    std::chrono::steady_clock::time_point start_;
    long long ticks_ = 0;
    int idleTicks_ = 0;
};

}  // namespace brivon::host
