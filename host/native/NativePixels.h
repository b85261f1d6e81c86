#pragma once

#include "NativeRaster.h"

#include <QColor>
#include <QImage>

#include <functional>

// Pixel work of the host compositor on premultiplied colour images (Format_ARGB32_Premultiplied)
// and grey masks (Format_Grayscale8): OpenCV for the Gaussian blur and the morphology, plain
// loops spread over row bands for the rest.
namespace brivon::nativePixels {

// Runs `work` on bands of rows of a large image at once on the worker threads, else in one piece.
void forRowBands(const QImage& image, const std::function<void(int top, int bottom)>& work);

// Gaussian blur of sigma with the edge pixels extended; grey or 32-bit premultiplied, in place.
// Nothing for a sigma below 0.3.
void gaussian(QImage& image, double sigma);

// Morphological maximum (or minimum) over a disc of the radius, edges extended; grey, in place.
void morphology(QImage& grey, double radius, bool maximum);

// Every channel of the picture times the mask's grey level where they overlap; transparent where
// the mask does not reach.
void multiply(NativeRaster& picture, const NativeRaster& mask);

// Each grey level times the mask's where they overlap; black where the mask does not reach.
void multiplyGrey(NativeRaster& grey, const NativeRaster& mask);

// The colour, premultiplied, scaled by each grey level.
QImage colorize(const QImage& grey, const QColor& color);

// |a − b| of two grey images of one size.
QImage difference(const QImage& a, const QImage& b);

// The part of the raster inside `rect` (of the same space); black or transparent where it did not
// reach.
NativeRaster crop(const NativeRaster& raster, const QRect& rect);

}  // namespace brivon::nativePixels
