#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <vector>

namespace brivon::host {

// Asks every paced view for a frame 60 times a second, from one timer on the main thread. Output
// windows do not wait for the vertical sync, so one slow window never holds the others back.
class OutputFramePacer : public QObject {
    Q_OBJECT
public:
    static constexpr int framesPerSecond = 60;

    explicit OutputFramePacer(QObject* parent = nullptr);

    // Until the view is destroyed.
    void pace(QWidget* view);
    int pacedViews() const;

private:
    void tick();
    void scheduleNext();

    QTimer timer_;
    std::vector<QPointer<QWidget>> views_;
    std::chrono::steady_clock::time_point start_;
    long long ticks_ = 0;
};

}  // namespace brivon::host
