/*
 * Paints a library picture in layers: background, placeholder icon or image, progress ring, corner
 * badges and finally the selection outline. The setters store state and request a repaint, so
 * their order does not matter. loadPoster() supplies the picture later, from a background decode.
 */
#include "PosterPane.h"

#include "media/BackgroundTask.h"
#include "render/ScaledImage.h"
#include "state/WhenFinished.h"
#include "theme/BrivonIcons.h"

#include <QPainter>
#include <QPainterPath>

namespace brivon {

PosterPane::PosterPane(QString placeholderIcon, QWidget* parent)
    : QWidget(parent), placeholderIcon_(std::move(placeholderIcon)), accent_(QColor::fromRgba(brivonColors::primary)) {
    // Lets mouse events through to the tile that holds the pane.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// A null image brings the placeholder icon back.
void PosterPane::setPicture(QImage picture, bool fitInside) {
    picture_ = std::move(picture);
    fitInside_ = fitInside;
    update();
}

void PosterPane::setSelected(bool selected) {
    selected_ = selected;
    update();
}

void PosterPane::setProgress(std::optional<double> progress) {
    progress_ = progress;
    update();
}

void PosterPane::setCloudBadge(bool shown) {
    cloud_ = shown;
    update();
}

void PosterPane::setImageMark(bool shown) {
    imageMark_ = shown;
    update();
}

void PosterPane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Inset by half the 1.5 wide selection pen, so the outline lies fully within the widget.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    // The clip rounds everything drawn before restore(). The outline comes after it, as the clip
    // would cut off the outer half of its stroke.
    painter.save();
    painter.setClipPath(shape);
    painter.fillRect(box, QColor::fromRgba(brivonColors::surfaceHighest));
    if (picture_.isNull()) {
        const int side = std::max(16, static_cast<int>(std::min(box.width(), box.height()) / 3));
        QRect icon(0, 0, side, side);
        icon.moveCenter(rect().center());
        brivonIcon(placeholderIcon_, brivonColors::onSurfaceVariant).paint(&painter, icon);
    } else {
        // For a 160x90 picture in a 100x100 box, fitting inside gives 100x56.25, while expanding
        // gives about 178x100 with the sides clipped equally.
        const Qt::AspectRatioMode mode = fitInside_ ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding;
        const QSizeF size = QSizeF(picture_.size()).scaled(box.size(), mode);
        painter.drawImage(QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size), picture_);
    }
    if (progress_) {
        painter.fillRect(box, QColor(0, 0, 0, 140));
        const double d = std::min(box.width(), box.height()) * 0.3;
        const QRectF ring(box.center() - QPointF(d / 2, d / 2), QSizeF(d, d));
        painter.setPen(QPen(accent_, 3, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock, so this
        // starts at the top and a negative span runs clockwise: 0.5 gives -2880, half a turn. At
        // zero a fixed quarter arc keeps the ring visible.
        if (*progress_ > 0)
            painter.drawArc(ring, 90 * 16, -static_cast<int>(360 * 16 * std::min(1.0, *progress_)));
        else
            painter.drawArc(ring, 90 * 16, -90 * 16);
    }
    const int mark = 18;
    if (cloud_) {
        // The disc is 24 wide and starts 28 before the right and bottom edges, leaving a gap of 4;
        // the inset of 4 makes the icon 16 wide.
        const QRectF badge(box.right() - mark - 10, box.bottom() - mark - 10, mark + 6, mark + 6);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 150));
        painter.drawEllipse(badge);
        brivonIcon(QStringLiteral("cloud-download")).paint(&painter, badge.adjusted(4, 4, -4, -4).toRect());
    }
    if (imageMark_) {
        const QRectF badge(box.left() + 6, box.top() + 6, mark + 6, mark + 6);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 150));
        painter.drawRoundedRect(badge, 6, 6);
        brivonIcon(QStringLiteral("image")).paint(&painter, badge.adjusted(4, 4, -4, -4).toRect());
    }
    painter.restore();
    if (selected_) {
        painter.setPen(QPen(accent_, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }
}

void loadPoster(PosterPane* pane, const QString& file, int width, bool fitInside) {
    state::whenFinished(runInBackground([file, width] { return ScaledImage::fromFile(file, width); }), pane,
                        [pane, fitInside](QFuture<QImage> decoded) {
                            // Without a result, or with a null image, the pane keeps what it
                            // already shows.
                            if (decoded.resultCount() > 0 && !decoded.result().isNull())
                                pane->setPicture(decoded.result(), fitInside);
                        });
}

}  // namespace brivon
