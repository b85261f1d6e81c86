/*
 * Draws a horizontal time scale from cached pixmaps and passes the x of presses and drags to a
 * callback. display() takes in scale, markers and width and drops the tiles they make stale.
 * paintEvent() then fetches the tiles under the exposed area, and tile() renders a missing one
 * through the static paint(). Drawing is done in ruler coordinates, so neighbouring tiles join
 * without a seam.
 */
#include "TimelineRuler.h"

#include "PointerGesture.h"
#include "TimelineTime.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace brivon {

namespace {

constexpr QRgb background = 0xFF111114;
constexpr QRgb tickColour = 0xFF41434C;
constexpr QRgb labelColour = 0xFFA8A8B0;
constexpr QRgb markerColour = 0xFFF2C14E;
constexpr int labelPixels = 9;
// A label reaches this far right of its tick at most.
constexpr double labelReach = 40;

}  // namespace

TimelineRuler::TimelineRuler(std::function<void(double x)> scrub, QWidget* parent)
    : QWidget(parent), scrub_(std::move(scrub)) {
    setFixedHeight(rulerHeight);
    // The x goes out as the pointer gives it, with no clamping to the ruler's width here.
    gesture_ = new PointerGesture(this, {.press = [this](QPoint p) { scrub_(p.x()); },
                                         .dragUpdate = [this](double, QPoint p) { scrub_(p.x()); }});
}

void TimelineRuler::display(double pxPerSecond, std::vector<MarkerPtr> markers, double width) {
    // Only a new scale or another marker list paints the tiles again.
    if (pxPerSecond != pxPerSecond_ || markers != markers_) {
        pxPerSecond_ = pxPerSecond;
        markers_ = std::move(markers);
        tiles_.clear();
        update();
    }
    const int w = timelineTime::pixelWidth(width);
    if (w != this->width()) {
        // The last tile ends with the ruler's bottom line.
        tiles_.remove(this->width() / tileWidth);
        tiles_.remove(w / tileWidth);
        setFixedWidth(w);
    }
}

void TimelineRuler::paint(QPainter& painter, double pxPerSecond, const std::vector<MarkerPtr>& markers, const QFont& font,
                          double from, double w, double h) {
    painter.fillRect(QRectF(from, 0, w, h), QColor::fromRgba(background));
    const QPen tick(QColor::fromRgba(tickColour), 1);
    const int step = timelineTime::labelStep(pxPerSecond);
    QFont small = font;
    small.setPixelSize(labelPixels);
    painter.setFont(small);
    // Starts labelReach to the left so that a label begun in the previous tile is finished in this
    // one. At 100 px per second the tile from 1024 starts at second 9, and the label of second 10,
    // drawn from x 1003, crosses the edge. pxPerSecond must be above zero, or the loop would not
    // reach its break.
    const auto first = static_cast<long long>(std::max(0.0, std::floor((from - labelReach) / pxPerSecond)));
    for (long long i = first;; ++i) {
        const double x = static_cast<double>(i) * pxPerSecond;
        if (x > from + w) break;
        const bool major = i % step == 0;
        painter.setPen(tick);
        painter.drawLine(QPointF(x, h), QPointF(x, h - (major ? 10 : 4)));
        if (major) {
            painter.setPen(QColor::fromRgba(labelColour));
            painter.drawText(QPointF(x + 3, 1 + painter.fontMetrics().ascent()),
                             timelineTime::rulerLabel(static_cast<int>(i)));
        }
    }
    painter.setRenderHint(QPainter::Antialiasing);
    // Markers are not skipped by position, since a name may run into later tiles; the clip set in
    // tile() cuts off the rest.
    for (const MarkerPtr& marker : markers) {
        const double x = timelineTime::x(marker->time, pxPerSecond);
        const QPointF triangle[] = {QPointF(x - 6, 0), QPointF(x + 6, 0), QPointF(x, 9)};
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(markerColour));
        painter.drawPolygon(triangle, 3);
        painter.setPen(QColor::fromRgba(markerColour));
        painter.drawText(QPointF(x + 8, 10 + painter.fontMetrics().ascent()), marker->name);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(tick);
    painter.drawLine(QPointF(from, h - 0.5), QPointF(from + w, h - 0.5));
}

// The reference points into the hash, so use it before the next insertion or removal.
const QPixmap& TimelineRuler::tile(int index) {
    if (const auto found = tiles_.constFind(index); found != tiles_.constEnd()) return *found;
    const qreal ratio = devicePixelRatioF();
    const double from = static_cast<double>(index) * tileWidth;
    // At width 1500, tile 1 paints 476 pixels and stays transparent beyond them.
    const double w = std::min<double>(tileWidth, width() - from);
    QPixmap pixmap(QSize(tileWidth, rulerHeight) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.translate(-from, 0);
        painter.setClipRect(QRectF(from, 0, w, rulerHeight));
        paint(painter, pxPerSecond_, markers_, font(), from, w, rulerHeight);
    }
    ++tilePaints_;
    return *tiles_.insert(index, pixmap);
}

void TimelineRuler::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect exposed = event->rect();
    // QRect::right() is the last pixel inside, so an exposed area of 0 to 1023 needs tile 0 alone.
    for (int index = exposed.left() / tileWidth; index <= exposed.right() / tileWidth; ++index)
        painter.drawPixmap(index * tileWidth, 0, tile(index));
}

}  // namespace brivon
