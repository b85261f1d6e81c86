#pragma once

#include <QtGlobal>

#include <optional>

namespace brivon {

// Events that would each write a log line: the first is written at once, later ones at most once
// an interval, one line standing for all of them.
class LogThrottle {
public:
    explicit LogThrottle(qint64 interval) : interval_(interval) {}

    // Counts one event at `now`; how many the line to write now stands for, or none.
    std::optional<int> add(qint64 now);
    // The events not written yet, when their line may be written at `now`.
    std::optional<int> due(qint64 now);
    // When the next line may be written.
    qint64 nextLineAt() const { return lastLine_ ? *lastLine_ + interval_ : 0; }
    // True while counted events wait for their line.
    bool hasPending() const { return pending_ > 0; }

private:
    qint64 interval_;
    std::optional<qint64> lastLine_;
    int pending_ = 0;
};

}  // namespace brivon
