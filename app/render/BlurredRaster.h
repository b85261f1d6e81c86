#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>

#include <optional>

class QPainter;

namespace brivon {

// One fill or stroke of a path in one colour, optionally blurred: the drawing behind shadows,
// glows, bevels and the text passes. Lengths are in the coordinates of the painter it is drawn
// with.
struct BlurredPath {
    QPainterPath path;
    QColor color;
    // Strokes with round joins; none fills.
    std::optional<double> strokeWidth;
    // Gaussian sigma; 0 draws sharp.
    double sigma = 0;
    // What lies outside this outline is cut away (anti-aliased); empty: nothing is cut.
    QPainterPath clip;

    // The outline actually covered: the path itself, or its stroke.
    QPainterPath coveredPath() const;
};

// A blurred drawing turned into pixels once, to be drawn again while nothing changes.
class BlurredRaster {
public:
    BlurredRaster() = default;

    // Pixels at `resolution` device pixels per unit; only what can show inside `limit` (in the
    // same units) is kept. Large blurs are computed on a coarser grid and scaled back up.
    static BlurredRaster render(const BlurredPath& drawing, double resolution, const QRectF& limit);

    bool isNull() const { return image_.isNull(); }

    void draw(QPainter& painter) const;

private:
    QImage image_;
    QRectF target_;
};

// Device pixels per unit of the painter's current coordinates (the square root of its device
// transform's determinant); 1 when that is not usable.
double paintResolution(const QPainter& painter);

// The rectangle with the path cut out of it (even-odd): what of the rectangle lies outside it.
QPainterPath outsideOf(const QPainterPath& path, const QRectF& rect);

// Draws at once: sharp drawings straight through the painter, blurred ones through a raster.
void drawBlurredPath(QPainter& painter, const BlurredPath& drawing, const QRectF& limit);

}  // namespace brivon
