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
    // The time of a frame in whole milliseconds, which frameOf takes back to that frame.
    [[nodiscard]] qint64 timeOf(qint64 frame) const;

private:
    int fps_;
};

// Real time captures of a range: each admitted capture becomes one frame of the grid; a capture
// whose frame would fall past the range goes on its last frame while that one is free.
class RealTimeFrames {
public:
    RealTimeFrames(int fps, Duration length) : grid_(fps), count_(grid_.frameCount(length)) {}

    // Whether a picture drawn at `timeMs` is worth a capture: its nearest frame comes after the
    // last one written, so that a capture that keeps up writes every frame.
    [[nodiscard]] bool due(qint64 timeMs) const { return grid_.frameOf(timeMs, -1) > last_; }
    // The frame of a capture taken at `timeMs` (recorded as written), or -1 when the range is full.
    qint64 admit(qint64 timeMs);
    // The frame the last capture is written on once more so that the video lasts the whole range:
    // the range's last frame when the captures stopped short of it, else none (-1).
    [[nodiscard]] qint64 closingFrame() const { return last_ >= 0 && last_ + 1 < count_ ? count_ - 1 : -1; }
    [[nodiscard]] const ExportFrameGrid& grid() const { return grid_; }

    [[nodiscard]] qint64 frameCount() const { return count_; }
    [[nodiscard]] qint64 written() const { return last_ + 1; }

private:
    ExportFrameGrid grid_;
    qint64 count_;
    qint64 last_ = -1;
};

}  // namespace brivon
