#pragma once

#include <QImage>

#include <array>

// Small image operations the painter has no primitive for: a Gaussian blur of a coverage mask or
// of a picture and a 4 × 5 colour matrix.
namespace brivon {

// What a blur sees beyond the image: nothing, or the edge pixels repeated without end.
enum class BlurEdges { transparent, extended };

// Blurs an 8-bit coverage image (Format_Alpha8 or Grayscale8) in place with a Gaussian of the
// given sigma in pixels, approximated by three box blurs per direction. Nothing happens for a
// sigma below 0.3 pixel.
void blurCoverage(QImage& coverage, double sigma, BlurEdges edges = BlurEdges::transparent);

// The same for an image of 32 bits a pixel (premultiplied), each channel alike.
void blurPixels(QImage& image, double sigma, BlurEdges edges);

// Rows for red, green, blue and alpha; columns for the input red, green, blue, alpha and an
// offset in 0..255 units. Applied to unpremultiplied colours.
using ColorMatrix = std::array<float, 20>;

// Alpha from twice the Rec. 601 luma minus 0.04 of full scale; colours kept.
const ColorMatrix& lumaKeyMatrix();

// In place, on a Format_ARGB32_Premultiplied image; results are clamped to 0..255.
void applyColorMatrix(QImage& image, const ColorMatrix& matrix);

// A premultiplied image of the colour with the coverage as its alpha.
QImage colorizeCoverage(const QImage& coverage, const QColor& color);

}  // namespace brivon
