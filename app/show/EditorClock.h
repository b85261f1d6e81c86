#pragma once

#include "model/Duration.h"
#include "state/Provider.h"

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>

namespace brivon {

// A running periodic timer; destroying it cancels it.
class Ticker {
public:
    virtual ~Ticker() = default;
};

// The editor's time sources: a monotonic clock for stopwatches and history merging, the wall
// clock for the outputs' audio clock, and periodic timers on the UI event loop. Tests replace it
// through editorClockProvider with one they advance by hand.
class EditorClock {
public:
    virtual ~EditorClock() = default;

    // Monotonic; only differences mean anything.
    virtual Duration now() const = 0;
    // Milliseconds since 1970.
    virtual qint64 wallMillis() const = 0;
    // Calls `tick` every `interval` until the returned ticker is destroyed.
    virtual std::unique_ptr<Ticker> every(std::chrono::milliseconds interval, std::function<void()> tick) = 0;
};

// Measures elapsed time on an EditorClock. Resetting a running stopwatch keeps it running.
class Stopwatch {
public:
    explicit Stopwatch(const EditorClock& clock) : clock_(clock) {}

    void start();
    void stop();
    void reset();
    bool isRunning() const { return running_; }
    Duration elapsed() const;

private:
    const EditorClock& clock_;
    bool running_ = false;
    Duration startedAt_{0};
    Duration accumulated_{0};
};

// QElapsedTimer, QDateTime and QTimer.
extern const state::Provider<std::shared_ptr<EditorClock>> editorClockProvider;

}  // namespace brivon
