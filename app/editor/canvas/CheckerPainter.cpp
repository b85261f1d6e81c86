/*
 * Fills the given area with a dark ground and draws the lighter cells over it, leaving the
 * painter's state as it was.
 */
#include "CheckerPainter.h"

#include <QPainter>

#include <cmath>

namespace brivon {

void CheckerPainter::paint(QPainter& painter, const QSizeF& size) {
    painter.save();
    const QRectF box(QPointF(0, 0), size);
    painter.setClipRect(box, Qt::IntersectClip);
    painter.fillRect(box, QColor::fromRgba(0xFF3A3A3E));
    const double m11 = std::abs(painter.transform().m11());
    // At a scale of 2 a cell is 16 units wide, which is 32 pixels on screen; a zero scale counts
    // as 1 to avoid dividing by it.
    const double cell = cellPixels / (m11 > 0 ? m11 : 1.0);
    const QColor light = QColor::fromRgba(0xFF4A4A4F);
    for (int row = 0; row * cell < size.height(); ++row)
        for (int col = row % 2; col * cell < size.width(); col += 2)
            painter.fillRect(QRectF(col * cell, row * cell, cell, cell), light);
    painter.restore();
}

}  // namespace brivon
