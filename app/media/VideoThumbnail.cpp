/*
 * Paints one video's still picture as a rounded tile. The constructor asks the shared thumbnail
 * provider for the picture's bytes, and the callback decodes them into picture_ and requests a
 * repaint. paintEvent looks only at whether picture_ is null, so it works the same before an
 * answer, after one, or when none comes.
 */
#include "VideoThumbnail.h"

#include "VideoThumbnails.h"
#include "state/Container.h"
#include "state/WhenFinished.h"
#include "theme/BrivonIcons.h"

#include <QPainter>
#include <QPainterPath>

namespace brivon {

VideoThumbnail::VideoThumbnail(const QString& path, state::Container& container, QWidget* parent)
    : QWidget(parent), path_(path) {
    setAccessibleName(path);
    state::whenFinished(container.read(videoThumbnailsProvider)->of(path), this, [this](QFuture<QByteArray> bytes) {
        // result() needs a result to be there; a future that ended without one leaves the icon
        // showing.
        if (bytes.resultCount() == 0) return;
        // Bytes that are empty or cannot be decoded give a null image, which paintEvent draws as
        // the icon.
        picture_ = QImage::fromData(bytes.result());
        update();
    });
}

void VideoThumbnail::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    QPainterPath tile;
    tile.addRoundedRect(box, cornerRadius, cornerRadius);
    painter.setClipPath(tile);
    painter.fillRect(box, QColor::fromRgba(brivonColors::surfaceHighest));
    if (picture_.isNull()) {
        // A third of the shorter side, but at least 16: a 320 × 180 tile gets a 60 pixel icon.
        const int side = std::max(16, std::min(width(), height()) / 3);
        const QRect icon(QPoint(0, 0), QSize(side, side));
        brivonIcon(QStringLiteral("videocam"), brivonColors::onSurfaceVariant)
            .paint(&painter, icon.translated(rect().center() - icon.center()));
        return;
    }
    // The overflow is cut by the clip path: a 320 × 180 picture in a 100 × 100 tile grows to about
    // 178 × 100 and loses some 39 on each side.
    const QSizeF cover = QSizeF(picture_.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    painter.drawImage(QRectF(box.center() - QPointF(cover.width() / 2, cover.height() / 2), cover), picture_);
    // The play mark in the lower right corner.
    const double mark = std::max(14.0, std::min(box.width(), box.height()) * 0.16);
    const QRectF disc(box.right() - mark - 6, box.bottom() - mark - 6, mark, mark);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 150));
    painter.drawEllipse(disc);
    QPainterPath triangle;
    // The corners at 0.38, 0.74 and 0.38 average 0.5, so the triangle's centre of mass sits on the
    // disc's centre.
    triangle.moveTo(disc.left() + mark * 0.38, disc.top() + mark * 0.28);
    triangle.lineTo(disc.left() + mark * 0.74, disc.center().y());
    triangle.lineTo(disc.left() + mark * 0.38, disc.bottom() - mark * 0.28);
    triangle.closeSubpath();
    painter.setBrush(Qt::white);
    painter.drawPath(triangle);
}

}  // namespace brivon
