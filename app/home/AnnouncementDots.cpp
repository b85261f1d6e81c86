/*
 * Draws the row of dots and reports the index of a clicked one through go_. Painting and hit
 * testing both take their geometry from dotRects, so clicks match what is drawn even in
 * mid-animation. A click does not move the wide dot by itself; that happens when setCurrent is
 * called, which starts the animation whose steps repaint the widget.
 */
#include "AnnouncementDots.h"

#include <QMouseEvent>
#include <QPainter>

namespace brivon {

namespace {
constexpr double dotGap = 6;
constexpr double dotSize = 6;
constexpr double wideDot = 14;
}  // namespace

AnnouncementDots::AnnouncementDots(std::function<void(int)> go, QWidget* parent) : QWidget(parent), go_(std::move(go)) {
    grow_.setStartValue(0.0);
    grow_.setEndValue(1.0);
    grow_.setDuration(200);
    connect(&grow_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    setCursor(Qt::PointingHandCursor);
}

void AnnouncementDots::setCount(int count) {
    count_ = count;
    // sizeHint grows with the count, so the parent layout has to ask for it again.
    updateGeometry();
    update();
}

void AnnouncementDots::setCurrent(int index) {
    if (index == current_) return;
    previous_ = current_;
    current_ = index;
    grow_.stop();
    grow_.start();
}

std::vector<QRectF> AnnouncementDots::dotRects() const {
    // At rest, also before the first change, the widths are the final ones.
    const double t = grow_.state() == QAbstractAnimation::Running ? grow_.currentValue().toDouble() : 1.0;
    std::vector<QRectF> rects;
    double total = 0;
    std::vector<double> widths;
    for (int i = 0; i < count_; ++i) {
        double w = dotSize;
        if (i == current_) w = dotSize + (wideDot - dotSize) * t;
        // The old dot shrinks as the new one grows: at t = 0.25 they are 12 and 8 wide, always 20
        // together, so the row's ends stay still.
        if (i == previous_ && previous_ != current_) w = wideDot - (wideDot - dotSize) * t;
        widths.push_back(w);
        total += w + (i ? dotGap : 0);
    }
    // Three dots at rest take 14 + 6 + 6 and two gaps, 38; in the hinted width of 56 the row
    // starts at 9.
    double x = (width() - total) / 2;
    const double y = (height() - dotSize) / 2;
    for (double w : widths) {
        rects.emplace_back(x, y, w, dotSize);
        x += w + dotGap;
    }
    return rects;
}

void AnnouncementDots::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const std::vector<QRectF> rects = dotRects();
    for (int i = 0; i < count_; ++i) {
        painter.setBrush(i == current_ ? QColor(0xE6, 0xE6, 0xEA) : QColor(0x55, 0x57, 0x5E));
        painter.drawRoundedRect(rects[static_cast<std::size_t>(i)], dotSize / 2, dotSize / 2);
    }
}

void AnnouncementDots::mouseReleaseEvent(QMouseEvent* event) {
    const std::vector<QRectF> rects = dotRects();
    // Each target reaches half a gap to either side, so neighbours meet without a dead strip, and
    // 6 above and below, which fills the hinted height of 18.
    for (int i = 0; i < count_; ++i)
        if (rects[static_cast<std::size_t>(i)].adjusted(-dotGap / 2, -6, dotGap / 2, 6).contains(event->position())) {
            go_(i);
            return;
        }
}

}  // namespace brivon
