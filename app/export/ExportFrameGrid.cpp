/*
 * Converts between times and frame numbers, and picks the frame for each real-time capture.
 * RealTimeFrames keeps the last frame written, and admit moves it only forward.
 */
#include "export/ExportFrameGrid.h"

#include <algorithm>
#include <cmath>

namespace brivon {

qint64 ExportFrameGrid::frameCount(Duration length) const {
    // Anything below a millisecond is dropped before rounding up: 1001 ms at 30 fps is 30.03, so
    // 31 frames.
    const qint64 lengthMs = length.count() / 1000;
    return static_cast<qint64>(std::ceil(static_cast<double>(lengthMs) / 1000.0 * fps_));
}

qint64 ExportFrameGrid::frameOf(qint64 timeMs, qint64 lastFrame) const {
    const qint64 nearest = std::llround(static_cast<double>(timeMs) * fps_ / 1000.0);
    return std::max(nearest, lastFrame + 1);
}

qint64 ExportFrameGrid::timeOf(qint64 frame) const {
    return std::llround(static_cast<double>(frame) * 1000.0 / fps_);
}

qint64 RealTimeFrames::admit(qint64 timeMs) {
    const qint64 frame = std::min(grid_.frameOf(timeMs, last_), count_ - 1);
    if (frame <= last_) return -1;
    last_ = frame;
    return frame;
}

}  // namespace brivon
