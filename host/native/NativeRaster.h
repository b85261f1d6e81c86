#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

namespace brivon {

// Pixels placed on a larger space: `image`'s top-left pixel lies at `at`, and everything outside
// its rectangle is transparent (or black, for a grey mask). Grey masks are Format_Grayscale8,
// colour pictures Format_ARGB32_Premultiplied.
struct NativeRaster {
    QImage image;
    QPoint at;

    QRect rect() const { return QRect(at, image.size()); }
    bool isNull() const { return image.isNull(); }
};

}  // namespace brivon
