#pragma once

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QTransform>

// Drawing a picture through a perspective map onto premultiplied pixels, as QPainter does with
// smooth sampling and antialiasing, at less than half its cost: the inverse map is worked out
// several pixels at a time in single precision, the four neighbours blended two channels at a
// time in integers, and each pixel along the quadrilateral's edges covered by its centre's
// distance to them, row span by row span, instead of rasterising the outline.
namespace brivon::nativeWarp {

// Whether every coefficient of the map is a finite number.
bool isFinite(const QTransform& map);

// How the picture meets the target's pixels: laid over them, or in their place, each pixel moved
// towards the picture by its cover as QPainter::CompositionMode_Source does.
enum class Blend { over, replace };

// Draws `sourceRect` of `image` (Format_RGB32 or Format_ARGB32_Premultiplied) through `toTarget`
// (image pixels to target pixels) onto the pixels of `clip` in `target`
// (Format_ARGB32_Premultiplied), at `opacity`. Sampling is bilinear and stays inside
// the whole pixels the source rectangle touches. False, with nothing drawn, for maps it does not
// take (not a perspective, or one that sends part of the rectangle through the horizon) and for
// other formats: QPainter draws those.
//
// Eight pixels at a time with AVX2 where the processor has it, else one at a time, to the same
// pixels; `widest` false keeps to the second.
bool drawImage(QImage& target, const QRect& clip, const QTransform& toTarget, const QImage& image,
               const QRectF& sourceRect, double opacity, Blend blend = Blend::over, bool widest = true);

}  // namespace brivon::nativeWarp
