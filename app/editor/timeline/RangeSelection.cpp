/*
 * Holds the arithmetic of choosing a range: drags in pixels and slider values in milliseconds both
 * become changes of start and length. Each editing method applies its change freely and leaves it
 * to `clamp` to restore the limits, which works only after `setTotal`.
 */
#include "RangeSelection.h"

#include <cmath>

namespace brivon {

// The order matters: the length is settled first, then the start gives way to it. In 10 s of
// media, a start of 9 s with a length of 3 s becomes 7 s to 10 s. The start is checked against
// zero last, because the shift before it can make it negative.
void RangeSelection::clamp() {
    if (!total_) return;
    if (length_ > *total_) length_ = *total_;
    if (length_ < minLength) length_ = minLength;
    if (start_ + length_ > *total_) start_ = *total_ - length_;
    if (start_ < Duration(0)) start_ = Duration(0);
}

double RangeSelection::px(Duration d, double width) const {
    if (!total_ || total_->count() <= 0) return 0;
    return static_cast<double>(d.count()) / static_cast<double>(total_->count()) * width;
}

// Inverse of `px`: with 10 s over 500 pixels, 50 pixels are 1 s. Negative distances give negative
// times.
Duration RangeSelection::dur(double dx, double width) const {
    if (!total_ || width <= 0) return Duration(0);
    return Duration(std::llround(dx / width * static_cast<double>(total_->count())));
}

void RangeSelection::dragStart(double x, double width) {
    const double a = px(start_, width);
    const double b = px(end(), width);
    // The start grip is tested first, so it wins where the two reaches overlap on a short range.
    if (std::abs(x - a) <= gripReach) {
        dragMode_ = DragMode::startGrip;
    } else if (std::abs(x - b) <= gripReach) {
        dragMode_ = DragMode::endGrip;
    } else {
        dragMode_ = DragMode::move;
        // With 10 s over 500 pixels and a range of 2 s to 4 s, a press at 400 means 8 s and gives
        // 7 s to 9 s.
        if (!(a < x && x < b)) start_ = dur(x, width) - length_ / 2;
    }
    clamp();
}

void RangeSelection::dragUpdate(double dx, double width) {
    const Duration d = dur(dx, width);
    switch (dragMode_) {
    case DragMode::startGrip: {
        // The end is taken before the start moves, so the length absorbs the step: 2 s to 5 s
        // dragged by 1 s becomes 3 s to 5 s.
        const Duration oldEnd = end();
        start_ += d;
        length_ = oldEnd - start_;
        break;
    }
    case DragMode::endGrip: length_ += d; break;
    case DragMode::move: start_ += d; break;
    }
    clamp();
}

// Each limit depends on the other value: in 10 s of media, a start of 2 s and a length of 3 s give
// limits of 7000 here and 8000 for the length.
qint64 RangeSelection::startLimitMs() const {
    return total_ ? (*total_ - length_).count() / 1000 : 0;
}

qint64 RangeSelection::lengthLimitMs() const {
    return total_ ? (*total_ - start_).count() / 1000 : 0;
}

void RangeSelection::setStartMs(qint64 ms) {
    start_ = std::chrono::milliseconds(ms);
    clamp();
}

void RangeSelection::setLengthMs(qint64 ms) {
    length_ = std::chrono::milliseconds(ms);
    clamp();
}

// For example, 75,340 ms gives "01:15.3".
QString RangeSelection::format(Duration d) {
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    const qint64 minutes = ms / 60'000;
    const qint64 seconds = ms / 1000 % 60;
    const qint64 tenths = ms % 1000 / 100;
    return QStringLiteral("%1:%2.%3").arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds, 2, 10, QLatin1Char('0')).arg(tenths);
}

}  // namespace brivon
