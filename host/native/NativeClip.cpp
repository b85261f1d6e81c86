#include "NativeClip.h"

#include "NativeJson.h"

#include <QtNumeric>

#include <cmath>
#include <limits>

namespace brivon {

namespace {

constexpr qint64 longest = std::numeric_limits<qint64>::max();
constexpr qint64 earliest = std::numeric_limits<qint64>::min();

// Whole milliseconds of a real, truncated toward zero and held within the 64-bit range.
qint64 wholeMs(double ms) {
    // 2^63 itself is the first double out of range.
    constexpr double limit = 9223372036854775808.0;
    if (ms >= limit) return longest;
    if (ms <= -limit) return earliest;
    return static_cast<qint64>(std::trunc(ms));
}

// The nearest whole number of a real, held within the 64-bit range.
qint64 nearest(double v) {
    constexpr double limit = 9223372036854775808.0;
    if (v >= limit) return longest;
    if (v <= -limit) return earliest;
    return static_cast<qint64>(std::llround(v));
}

}  // namespace

NativeClip NativeClip::read(const Json& clip) {
    const NativeJson fields(clip);
    return {.startMs = fields.integer("startMs", 0),
            .lengthMs = fields.integer("lengthMs", 0),
            .paint = NativePaint::read(fields.object("paint")),
            .opacity = fields.number("opacity", 1),
            .fadeInMs = fields.integer("fadeInMs", 0),
            .fadeOutMs = fields.integer("fadeOutMs", 0),
            .trimStartMs = fields.integer("trimStartMs", 0),
            .speed = fields.number("speed", 1),
            .loop = fields.boolean("loop", false),
            .mediaDurationMs = fields.integer("mediaDurationMs")};
}

qint64 NativeClip::endMs() const {
    qint64 end = 0;
    if (qAddOverflow(startMs, lengthMs, &end)) return lengthMs > 0 ? longest : earliest;
    return end;
}

double NativeClip::opacityAt(qint64 t) const {
    if (!covers(t)) return 0;
    // Inside the clip both differences lie within 0..lengthMs, so neither overflows.
    const qint64 elapsed = t - startMs;
    const qint64 left = endMs() - t;
    double f = 1;
    if (fadeInMs >= 1 && elapsed < fadeInMs) f = static_cast<double>(elapsed) / static_cast<double>(fadeInMs);
    if (fadeOutMs >= 1 && left < fadeOutMs) f = std::min(f, static_cast<double>(left) / static_cast<double>(fadeOutMs));
    f = std::min(f * opacity, 1.0);
    return f >= 0 ? f : 0;
}

qint64 NativeClip::mediaPositionMs(qint64 t) const {
    qint64 elapsed = 0;
    if (qSubOverflow(t, startMs, &elapsed)) elapsed = t > startMs ? longest : earliest;
    const double run = speed * static_cast<double>(elapsed);
    double p = static_cast<double>(trimStartMs) + run;
    if (loop && mediaDurationMs && trimStartMs < *mediaDurationMs) {
        const double span = static_cast<double>(*mediaDurationMs) - static_cast<double>(trimStartMs);
        p = std::fmod(run, span) + static_cast<double>(trimStartMs);
    }
    // Only an endless run (absurd speeds) loops to no position at all: the media's first frame.
    if (std::isnan(p)) return trimStartMs;
    return wholeMs(p);
}

qint64 NativeClip::mediaPositionUs(qint64 tUs) const {
    const double elapsed = static_cast<double>(tUs) - static_cast<double>(startMs) * 1000;
    const double trim = static_cast<double>(trimStartMs) * 1000;
    const double run = speed * elapsed;
    double p = trim + run;
    if (loop && mediaDurationMs && trimStartMs < *mediaDurationMs) {
        const double span = static_cast<double>(*mediaDurationMs) * 1000 - trim;
        p = std::fmod(run, span) + trim;
    }
    if (std::isnan(p)) return nearest(trim);
    return nearest(p);
}

}  // namespace brivon
