/*
 * Converts between durations, seconds and pixels, and turns times into text and back. The
 * functions keep no state. Durations count microseconds, but the conversions work in whole
 * milliseconds, and pixel positions are held within farthestX before they become integers.
 */
#include "TimelineTime.h"

#include <algorithm>
#include <cmath>

namespace brivon::timelineTime {

double seconds(Duration d) {
    // The integer division drops what is below a millisecond: 1234567 gives 1.234.
    return static_cast<double>(d.count() / 1000) / 1000.0;
}

double x(Duration d, double pxPerSecond) {
    return std::clamp(seconds(d) * pxPerSecond, -farthestX, farthestX);
}

int pixel(double x) {
    return static_cast<int>(std::lround(std::clamp(x, -farthestX, farthestX)));
}

int pixelWidth(double width) {
    return static_cast<int>(std::ceil(std::clamp(width, 0.0, farthestX)));
}

Duration at(double x, double pxPerSecond) {
    // The inverse of x(), to the nearest millisecond: 150 px at 100 px per second gives 1500 ms.
    // pxPerSecond must not be zero.
    const double ms = std::round(x / pxPerSecond * 1000.0);
    return std::chrono::milliseconds(static_cast<long long>(ms));
}

double contentWidth(Duration timelineLength, double pxPerSecond) {
    // Added in double: a stored length near the largest time must not overflow.
    return x(timelineLength, pxPerSecond) + 5 * pxPerSecond + 80;
}

double zoomed(double pxPerSecond, bool in) {
    return std::clamp(in ? pxPerSecond * zoomFactor : pxPerSecond / zoomFactor, minPxPerSecond, maxPxPerSecond);
}

QString clock(Duration d) {
    const long long minutes = d.count() / 60'000'000;
    // Tenths are rounded after the whole minutes are taken off: 75.34 s leaves 15.34 and reads
    // 01:15.3.
    const double rest = std::round(static_cast<double>((d.count() / 1000) % 60'000) / 100.0) / 10.0;
    // Rounding 59.96 s gives "60.0", as the seconds of a minute are shown rounded.
    return QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(rest, 4, 'f', 1, QLatin1Char('0'));
}

int labelStep(double pxPerSecond) {
    // Takes the smallest step that puts labels at least 60 px apart: at 25 px per second, 2 gives
    // 50 and 5 gives 125, so 5.
    for (const int step : {1, 2, 5, 10, 30, 60})
        if (step * pxPerSecond >= 60) return step;
    return 60;
}

QString rulerLabel(int second) {
    if (second < 60) return QString::number(second) + QLatin1Char('s');
    return QStringLiteral("%1:%2").arg(second / 60).arg(second % 60, 2, 10, QLatin1Char('0'));
}

std::optional<Duration> fromSeconds(double value) {
    // NaN would pass through the clamp, and casting it to an integer is undefined.
    if (!std::isfinite(value)) return std::nullopt;
    // Far beyond any timeline: kept where a duration can still be added to.
    const double ms = std::clamp(std::round(value * 1000.0), -4.0e15, 4.0e15);
    return std::chrono::milliseconds(static_cast<long long>(ms));
}

QString secondsText(Duration d) {
    const double s = seconds(d);
    if (s == std::round(s)) return QString::number(static_cast<long long>(s));
    // Halves away from zero: 1.25 s reads 1.3.
    return QString::number(std::round(s * 10.0) / 10.0, 'f', 1);
}

std::optional<Duration> parseSeconds(const QString& text) {
    QString plain = text.trimmed();
    // A decimal comma works like a point, so "1,5" gives 1500 ms, while "1,000.5" ends up with two
    // points and is rejected, as is empty text.
    plain.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = plain.toDouble(&ok);
    if (!ok) return std::nullopt;
    return fromSeconds(value);
}

}  // namespace brivon::timelineTime
