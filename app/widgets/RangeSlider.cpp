/*
 * Maps values to pixels and back for two thumbs on one track. A left press picks a thumb into
 * dragging_, and that press and the moves after it go through dragTo, which stores both ends,
 * repaints and reports them. Values set from outside are stored as given, even beyond the range,
 * and clamped only when drawn or dragged. The range and the pair of values may both run backwards.
 */
#include "RangeSlider.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace brivon {

namespace {

constexpr int rangeThumbRadius = 7;
constexpr int trackHeight = 3;
constexpr int sliderHeight = 32;

}  // namespace

RangeSlider::RangeSlider(std::function<void(double, double)> onChanged, QWidget* parent)
    : QWidget(parent), onChanged_(std::move(onChanged)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sliderHeight);
    setCursor(Qt::PointingHandCursor);
}

QSize RangeSlider::sizeHint() const {
    return {200, sliderHeight};
}

void RangeSlider::setRange(double min, double max) {
    if (min == min_ && max == max_) return;
    min_ = min;
    max_ = max;
    update();
}

void RangeSlider::setValues(double start, double end) {
    if (start == start_ && end == end_) return;
    start_ = start;
    end_ = end;
    update();
}

double RangeSlider::shown(double value) const {
    if (!std::isfinite(value)) return min_;
    // std::clamp needs its low bound first, so the bounds are sorted for a range whose min lies
    // above its max.
    return std::clamp(value, std::min(min_, max_), std::max(min_, max_));
}

int RangeSlider::xOf(double value) const {
    const double span = max_ - min_;
    const double fraction = span != 0 ? (shown(value) - min_) / span : 0;
    // The track is inset by a thumb radius at both ends, so the outermost thumbs are drawn whole.
    // At width 214, 200 pixels are usable, and 0.25 in 0..1 lands at 7 + 50 = 57. An empty range
    // puts both thumbs at the left.
    return static_cast<int>(std::lround(rangeThumbRadius + fraction * (width() - 2 * rangeThumbRadius)));
}

double RangeSlider::valueAt(double x) const {
    // At least 1, so a widget no wider than two radii does not divide by zero.
    const double usable = std::max(1, width() - 2 * rangeThumbRadius);
    const double fraction = std::clamp((x - rangeThumbRadius) / usable, 0.0, 1.0);
    return min_ + fraction * (max_ - min_);
}

void RangeSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double y = sliderHeight / 2.0;
    painter.setBrush(trackColor_);
    painter.drawRoundedRect(QRectF(rangeThumbRadius, y - trackHeight / 2.0, width() - 2 * rangeThumbRadius, trackHeight), 1.5, 1.5);
    const int a = xOf(start_);
    const int b = xOf(end_);
    painter.setBrush(activeColor_);
    painter.drawRect(QRectF(std::min(a, b), y - trackHeight / 2.0, std::abs(b - a), trackHeight));
    for (const int x : {a, b}) painter.drawEllipse(QPointF(x, y), rangeThumbRadius, rangeThumbRadius);
}

void RangeSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const double x = event->position().x();
    dragging_ = std::abs(x - xOf(start_)) <= std::abs(x - xOf(end_)) ? 1 : 2;
    // Both thumbs on one spot: the direction of the press picks the one that can move.
    if (xOf(start_) == xOf(end_)) dragging_ = x < xOf(start_) ? 1 : 2;
    dragTo(x);
}

void RangeSlider::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ != 0) dragTo(event->position().x());
}

void RangeSlider::mouseReleaseEvent(QMouseEvent*) {
    dragging_ = 0;
}

void RangeSlider::dragTo(double x) {
    const double value = valueAt(x);
    // A pair in order stays so: with 0.2 and 0.6, dragging the start to 0.8 stops it at 0.6. A
    // pair given backwards moves freely until a drag brings it into order, and from the next move
    // on it is held there.
    const bool ordered = start_ <= end_;
    double start = shown(start_);
    double end = shown(end_);
    if (dragging_ == 1)
        start = ordered ? std::min(value, end) : value;
    else
        end = ordered ? std::max(value, start) : value;
    // Compared with the stored values, not the clamped ones: in 0..1 a stored end of 1.5 becomes 1
    // and is reported even when only the start thumb is dragged.
    if (start == start_ && end == end_) return;
    start_ = start;
    end_ = end;
    update();
    // Comes last, when start() and end() already return the new values.
    onChanged_(start, end);
}

}  // namespace brivon
