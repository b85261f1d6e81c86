#pragma once

#include <QSizeF>

class QPainter;

namespace brivon {

// The checkerboard under a scene drawn without background: cells of 32 screen pixels at any
// zoom, taken from the painter's scale.
class CheckerPainter {
public:
    static constexpr double cellPixels = 32;

    static void paint(QPainter& painter, const QSizeF& size);
};

}  // namespace brivon
