#pragma once

#include "NativePaint.h"
#include "model/Json.h"

#include <QtGlobal>

#include <optional>

namespace brivon {

// A stretch of a layer's timeline, [startMs, startMs + lengthMs), with its own paint. Times are
// whole milliseconds.
struct NativeClip {
    qint64 startMs = 0;
    qint64 lengthMs = 0;
    NativePaint paint;
    double opacity = 1;
    qint64 fadeInMs = 0;
    qint64 fadeOutMs = 0;
    qint64 trimStartMs = 0;
    double speed = 1;
    bool loop = false;
    std::optional<qint64> mediaDurationMs;

    static NativeClip read(const Json& clip);

    // startMs + lengthMs, held within the 64-bit range.
    qint64 endMs() const;
    bool covers(qint64 t) const { return startMs <= t && t < endMs(); }

    // The clip's opacity at t with its fades, within 0..1; 0 outside the clip.
    double opacityAt(qint64 t) const;
    // The media time shown at t: trimmed, sped up and looped within the media's duration.
    qint64 mediaPositionMs(qint64 t) const;
    // The same in microseconds, to the nearest one: frames of an export at its own rate land on
    // the source's frames, where whole milliseconds fall just before them.
    qint64 mediaPositionUs(qint64 tUs) const;
};

}  // namespace brivon
