/*
 * Paints a filled, outlined circle into a pixmap at twice the asked size and returns it as an
 * icon.
 */
#include "ColourDot.h"

#include "theme/BrivonColors.h"

#include <QPainter>
#include <QPixmap>

namespace brivon {

QIcon colourDotIcon(QRgb argb, int size) {
    QPixmap pixmap(size * 2, size * 2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(brivonColors::outlineVariant), 2));
    painter.setBrush(QColor::fromRgba(argb));
    // Inset by half the 2-pixel pen: at size 16 the ring just reaches the 32-pixel edges uncut.
    painter.drawEllipse(QRectF(1, 1, size * 2 - 2, size * 2 - 2));
    painter.end();
    pixmap.setDevicePixelRatio(2);
    return QIcon(pixmap);
}

}  // namespace brivon
