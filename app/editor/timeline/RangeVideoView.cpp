/*
 * Shows a video player's current frame, fitted into a widget whose height is fixed at construction
 * from the picture's shape. A `FrameTicker` asks for the repaints and is told before and after
 * each one which player is on show.
 */
#include "RangeVideoView.h"

#include "render/FrameTicker.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace brivon {

RangeVideoView::RangeVideoView(VideoPlayerPtr player, int contentWidth, QWidget* parent)
    : QWidget(parent), player_(std::move(player)), ticker_(new FrameTicker([this] { update(); }, this)) {
    // A 16:9 picture in a content width of 640 asks for 360, cut down to `maxHeight` if that is
    // less.
    setFixedHeight(std::min(maxHeight, static_cast<int>(std::lround(contentWidth / aspect()))));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

double RangeVideoView::aspect() const {
    const QSize size = player_->value().size;
    // Without a usable size 16:9 is assumed, so callers can divide by the result.
    return size.width() > 0 && size.height() > 0 ? static_cast<double>(size.width()) / size.height() : 16.0 / 9.0;
}

QRectF RangeVideoView::pictureRect() const {
    // Fits the whole picture and centres it: 16:9 in 800 by 360 gives 640 by 360, with 80 free on
    // each side.
    const double h = std::min<double>(height(), width() / aspect());
    const double w = h * aspect();
    return {(width() - w) / 2, (height() - h) / 2, w, h};
}

void RangeVideoView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF place = pictureRect();
    const VideoPlayers shown{{QStringLiteral("preview"), player_}};
    ticker_->aboutToPaint(shown);
    const QImage frame = player_->currentFrame();
    if (frame.isNull())
        painter.fillRect(place, Qt::black);
    else
        painter.drawImage(place, frame);
    ticker_->painted(false, {QStringLiteral("preview")}, shown);
}

}  // namespace brivon
