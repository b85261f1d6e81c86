#pragma once

#include "model/Duration.h"

#include <QtGlobal>

namespace brivon {

// An exported file's frames stand on a 1 / fps grid counted from the range's start.
class ExportFrameGrid {
public:
    explicit ExportFrameGrid(int fps) : fps_(fps) {}

    // Frames of a range of `length`: its last one starts before the range ends.
    [[nodiscard]] qint64 frameCount(Duration length) const;

    // The frame a picture taken at `timeMs` becomes: its nearest frame, and never one at or
    // before `lastFrame` (-1 before the first).
    [[nodiscard]] qint64 frameOf(qint64 timeMs, qint64 lastFrame) const;

private:
    int fps_;
};

// Real time captures of a range: each admitted capture becomes one frame of the grid, and the
// range ends before a capture whose frame would fall past its last frame.
class RealTimeFrames {
public:
    RealTimeFrames(int fps, Duration length) : grid_(fps), count_(grid_.frameCount(length)) {}

    // The frame of a capture taken at `timeMs` (recorded as written), or -1 when the range is full.
    qint64 admit(qint64 timeMs);

    [[nodiscard]] qint64 frameCount() const { return count_; }
    [[nodiscard]] qint64 written() const { return last_ + 1; }

private:
    ExportFrameGrid grid_;
    qint64 count_;
    qint64 last_ = -1;
};

}  // namespace brivon
