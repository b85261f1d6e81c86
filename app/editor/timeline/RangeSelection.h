#pragma once

#include "model/Duration.h"

#include <QString>

#include <optional>

namespace brivon {

// The stretch of a media file that the range editor chooses: an in-point and a length of media,
// kept inside the media once its full length is known. Positions on the strip are fractions of
// the strip's width W.
class RangeSelection {
public:
    enum class DragMode { startGrip = -1, move = 0, endGrip = 1 };

    static constexpr Duration minLength = std::chrono::milliseconds(200);
    // How near a grip a press takes it, in pixels.
    static constexpr double gripReach = 18;

    RangeSelection(Duration start, Duration length) : start_(start), length_(length) {}

    Duration start() const { return start_; }
    Duration length() const { return length_; }
    Duration end() const { return start_ + length_; }
    std::optional<Duration> total() const { return total_; }
    DragMode dragMode() const { return dragMode_; }

    void setTotal(Duration total) { total_ = total; }
    // Brings the range inside the media, at least 200 ms long; nothing while the total is unknown.
    void clamp();

    // The strip's x of a media time, and the media time of a distance on the strip.
    double px(Duration d, double width) const;
    Duration dur(double dx, double width) const;

    // A press at x takes the start grip, else the end grip, else moves the range; a press outside
    // the range centres it there.
    void dragStart(double x, double width);
    void dragUpdate(double dx, double width);

    // Slider rows, in whole milliseconds: each value with its limit (the largest it may take).
    qint64 startMs() const { return start_.count() / 1000; }
    qint64 lengthMs() const { return length_.count() / 1000; }
    qint64 startLimitMs() const;
    qint64 lengthLimitMs() const;
    void setStartMs(qint64 ms);
    void setLengthMs(qint64 ms);

    // "mm:ss.t": whole minutes (not wrapped at an hour), seconds and truncated tenths.
    static QString format(Duration d);

private:
    Duration start_;
    Duration length_;
    std::optional<Duration> total_;
    DragMode dragMode_ = DragMode::move;
};

}  // namespace brivon
