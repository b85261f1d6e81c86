/*
 * Draws a photo, a quad's outline and optional corner marks into a box of the given size. The quad
 * is stored in fractions of the photo and scaled at paint time, so the same painter works for any
 * box. A separate comparison tells whether a newer painter would draw something different.
 */
#include "QuadOverlayPainter.h"

#include <QFont>
#include <QPainter>
#include <QPolygonF>

namespace brivon {

void QuadOverlayPainter::paint(QPainter& painter, const QSizeF& size) const {
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    if (!image_.isNull()) painter.drawImage(QRectF(QPointF(0, 0), size), image_);
    QPolygonF outline;
    // With a 600 by 400 box the point (0.5, 0.25) lands at (300, 100).
    for (const QPointF& p : quad_) outline << QPointF(p.x() * size.width(), p.y() * size.height());
    const QPen pen(colour_, outlineWidth);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(outline);
    if (cornerLabels_) {
        QFont font = painter.font();
        font.setPixelSize(labelPixelSize);
        painter.setFont(font);
        const QFontMetricsF metrics(font);
        for (int n = 0; n < outline.size(); ++n) {
            const QPointF& at = outline[n];
            const QRectF square(at.x() - cornerSquare / 2, at.y() - cornerSquare / 2, cornerSquare, cornerSquare);
            painter.fillRect(square, Qt::white);
            // The pen is set again for each corner because the previous corner's label left it
            // white.
            painter.setPen(pen);
            painter.drawRect(square);
            // The square reaches 5 pixels right of the corner and the label starts at 12, so the
            // two do not overlap.
            painter.setPen(Qt::white);
            // The label's top-left corner at the point plus (12, -6).
            painter.drawText(QPointF(at.x() + 12, at.y() - 6 + metrics.ascent()), QString::number(n + 1));
        }
    }
    painter.restore();
}

bool QuadOverlayPainter::shouldRepaint(const QuadOverlayPainter& previous) const {
    // Cache keys compare image identity, not pixels: copies of one QImage match, while the same
    // photo loaded twice counts as a change.
    if (image_.cacheKey() != previous.image_.cacheKey() || cornerLabels_ != previous.cornerLabels_ ||
        colour_ != previous.colour_)
        return true;
    for (std::size_t i = 0; i < quad_.size(); ++i)
        if (quad_[i].x() != previous.quad_[i].x() || quad_[i].y() != previous.quad_[i].y()) return true;
    return false;
}

}  // namespace brivon
