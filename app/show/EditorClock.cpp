/*
 * Implements the editor clock on Qt's timers and clocks, and the stopwatch arithmetic that works
 * on any EditorClock. A stopwatch keeps finished stretches in one sum and adds the running stretch
 * when it is read, so it needs no timer of its own.
 */
#include "EditorClock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

namespace brivon {

namespace {

// Owners often cancel from inside the tick itself, so the timer goes through deleteLater.
class QtTicker final : public Ticker {
public:
    QtTicker(std::chrono::milliseconds interval, std::function<void()> tick) : timer_(new QTimer) {
        timer_->setTimerType(Qt::PreciseTimer);
        timer_->setInterval(interval);
        QObject::connect(timer_, &QTimer::timeout, timer_, std::move(tick));
        timer_->start();
    }
    ~QtTicker() override {
        // Deletion waits for the event loop, so the timer is stopped first to keep it from ticking
        // meanwhile.
        timer_->stop();
        timer_->deleteLater();
    }

private:
    QTimer* timer_;
};

class SystemEditorClock final : public EditorClock {
public:
    SystemEditorClock() { elapsed_.start(); }

    Duration now() const override { return Duration(elapsed_.nsecsElapsed() / 1000); }
    qint64 wallMillis() const override { return QDateTime::currentMSecsSinceEpoch(); }
    std::unique_ptr<Ticker> every(std::chrono::milliseconds interval, std::function<void()> tick) override {
        return std::make_unique<QtTicker>(interval, std::move(tick));
    }

private:
    QElapsedTimer elapsed_;
};

}  // namespace

const state::Provider<std::shared_ptr<EditorClock>> editorClockProvider{
    "editorClock", [](state::Ref&) -> std::shared_ptr<EditorClock> { return std::make_shared<SystemEditorClock>(); }};

void Stopwatch::start() {
    if (running_) return;
    running_ = true;
    startedAt_ = clock_.now();
}

void Stopwatch::stop() {
    if (!running_) return;
    // Started at 100, stopped at 150 and started again at 200, it reads 50 + 30 = 80 at 230.
    accumulated_ += clock_.now() - startedAt_;
    running_ = false;
}

void Stopwatch::reset() {
    accumulated_ = Duration{0};
    // Moving the start as well makes a running stopwatch count from 0 again.
    startedAt_ = clock_.now();
}

Duration Stopwatch::elapsed() const {
    return running_ ? accumulated_ + (clock_.now() - startedAt_) : accumulated_;
}

}  // namespace brivon
