#pragma once

#include "Duration.h"
#include "PaintSource.h"
#include "SharedRecord.h"

#include <QString>

#include <optional>
#include <utility>

namespace brivon {

// The fade factor (0..1) at t of a span [start, start + length) with fades; 1 outside the fades.
double fadeFactorAt(Duration start, Duration length, Duration fadeIn, Duration fadeOut, Duration t);

// A span of a layer's timeline during which the layer shows the clip's paint. It covers
// [start, start + length). No value equality.
struct Clip : SharedRecord<Clip> {
    QString id;
    std::optional<QString> name;
    Duration start{0};
    Duration length{0};
    PaintSourcePtr paint;
    double opacity = 1.0;
    // 0 is no fade.
    Duration fadeIn{0};
    Duration fadeOut{0};
    // The media time at which the clip begins.
    Duration trimStart{0};
    // Media time per timeline time. One that is not above 0 plays as 1, the default.
    double speed = 1.0;
    // The media repeats from trimStart when it reaches its end.
    bool loop = false;
    // The full duration of the clip's media, when known.
    std::optional<Duration> mediaDuration;
    // The sound of a video paint.
    double volume = 1.0;

    // The id never changes; an absent field keeps its value, so nothing can be cleared. A number
    // that is not finite keeps the old value.
    struct Changes {
        std::optional<QString> name;
        std::optional<Duration> start;
        std::optional<Duration> length;
        PaintSourcePtr paint;
        std::optional<double> opacity;
        std::optional<Duration> fadeIn;
        std::optional<Duration> fadeOut;
        std::optional<Duration> trimStart;
        std::optional<double> speed;
        std::optional<bool> loop;
        std::optional<Duration> mediaDuration;
        std::optional<double> volume;
    };
    Ptr copyWith(const Changes& changes) const;

    Duration end() const { return start + length; }
    bool contains(Duration t) const { return start <= t && t < start + length; }
    // opacity × the fade factor, 0 outside the clip.
    double opacityAt(Duration t) const;
    // The media time shown at t: trimStart plus the elapsed time at the clip's speed, wrapped
    // into [trimStart, mediaDuration) when the clip loops.
    Duration mediaPositionAt(Duration t) const;
    // The longest span the clip plays without looping; none without a media duration.
    std::optional<Duration> maxLength() const;
    // (left, right) split at t, strictly inside the clip; the right part gets newId.
    std::optional<std::pair<Ptr, Ptr>> splitAt(Duration t, const QString& newId) const;

    // The speed that time arithmetic uses: speed, or 1 when it is not a positive number.
    double playbackSpeed() const;
};

using ClipPtr = Clip::Ptr;

}  // namespace brivon
