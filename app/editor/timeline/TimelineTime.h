#pragma once

#include "model/Duration.h"

#include <QString>

#include <optional>

namespace brivon {

// The timeline's conversions between times, pixels and the texts its views show and read.
namespace timelineTime {

inline constexpr double startPxPerSecond = 40;
inline constexpr double minPxPerSecond = 5;
inline constexpr double maxPxPerSecond = 400;
inline constexpr double zoomFactor = 1.5;

// Whole milliseconds of d in seconds (microseconds truncated toward zero).
double seconds(Duration d);
// The farthest x the timeline's widgets reach: the lanes sit in a layout, and Qt's layouts hold
// nothing wider (QLAYOUTSIZE_MAX). Beyond it nothing can show, and a painter or an int would
// overflow.
inline constexpr double farthestX = 524'287;

// The x of a time: its whole milliseconds at `pxPerSecond`, in double and kept within
// ±farthestX, so that any stored time gives a position the views can take.
double x(Duration d, double pxPerSecond);
// A position, rounded to a whole pixel, kept within ±farthestX.
int pixel(double x);
// A width rounded up to whole pixels, kept within 0..farthestX.
int pixelWidth(double width);
// A position or a signed distance in pixels as a time, to the nearest millisecond (halves away
// from zero).
Duration at(double x, double pxPerSecond);
// The content's width: the timeline's length plus 5 s, plus 80 pixels.
double contentWidth(Duration timelineLength, double pxPerSecond);
// The next scale of a zoom step, kept within 5..400.
double zoomed(double pxPerSecond, bool in);

// "mm:ss.s": minutes padded to two digits (more from 100 on), seconds with one decimal padded to
// four characters. 65.34 s reads 01:05.3.
QString clock(Duration d);
// The ruler's label step in seconds: the first of 1, 2, 5, 10, 30, 60 at least 60 pixels wide.
int labelStep(double pxPerSecond);
// "59s" under a minute, else "2:05".
QString rulerLabel(int second);

// Seconds as a duration to the nearest millisecond; none when not finite.
std::optional<Duration> fromSeconds(double seconds);
// Whole seconds as "12", anything else with one decimal, rounded ("12.3").
QString secondsText(Duration d);
// A typed number of seconds ("," taken as "."); none unless it is a finite number. No range check.
std::optional<Duration> parseSeconds(const QString& text);

}  // namespace timelineTime

}  // namespace brivon
