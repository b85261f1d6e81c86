#pragma once

#include <QColor>
#include <QImage>
#include <QPolygonF>
#include <QRectF>
#include <QTransform>

#include <optional>

namespace brivon {

// A picture on the 1280 × 720 design canvas (origin top-left, y down), kept as a recipe until it
// is drawn: `image`, or a plane of one colour filling the canvas, taken through `toCanvas` and
// cropped to the canvas. Drawing the recipe straight onto the output samples the decoded pixels
// once, however many moves, scales and turns lie between.
struct NativePicture {
    static constexpr QRectF canvas{0, 0, 1280, 720};

    QImage image;
    QTransform toCanvas;
    std::optional<QColor> plane;

    static NativePicture ofPlane(const QColor& color) { return {.plane = color}; }
    static NativePicture ofImage(QImage image, const QTransform& toCanvas = {}) {
        return {.image = std::move(image), .toCanvas = toCanvas};
    }

    // The canvas region that shows the image, in image pixels, when the recipe turns rectangles
    // into rectangles (moves, scales, quarter turns); none otherwise.
    std::optional<QRectF> imageRegion(const QRectF& canvasRegion) const;
    // What the plane covers of the canvas region, in canvas pixels.
    QPolygonF planeArea(const QRectF& canvasRegion) const;
    // The picture as 1280 × 720 premultiplied pixels.
    QImage pixels() const;
    // This picture with its pixels drawn, unless it already is a plain canvas image or a plane.
    NativePicture flattened() const;
};

}  // namespace brivon
