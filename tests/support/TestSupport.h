#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFuture>

#include <chrono>
#include <stdexcept>

namespace brivon::testing {

// How long a test waits for an event by default: only a hang takes this long, so a machine whose
// cores are all busy still gets there well within it.
inline constexpr std::chrono::milliseconds hangBound = std::chrono::seconds(60);

// Runs the event loop until `done` holds; false when the timeout passes first.
template <class Condition>
bool runUntil(Condition done, std::chrono::milliseconds timeout = hangBound) {
    QDeadlineTimer deadline(timeout);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Runs the event loop until the future finishes, then gives its result (or rethrows its error).
template <class T>
T await(QFuture<T> future, std::chrono::milliseconds timeout = hangBound) {
    if (!runUntil([&] { return future.isFinished(); }, timeout)) throw std::runtime_error("future did not finish in time");
    if constexpr (std::is_void_v<T>)
        future.waitForFinished();
    else
        return future.result();
}

// Lets queued calls run.
inline void drainEvents() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

}  // namespace brivon::testing
