/*
 * Draws the media as a strip with the chosen range on it, and turns left-button drags into
 * signals. It changes no range itself: `dragStarted` and `dragMoved` carry pixels together with
 * the current width, and the result comes back through `setInputs`, which schedules the repaint.
 */
#include "RangeStrip.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace brivon {

namespace {

QColor withOpacity(QColor colour, double opacity) {
    colour.setAlphaF(static_cast<float>(opacity));
    return colour;
}

// Seconds between ticks for a media of that many whole seconds.
qint64 tickStep(qint64 seconds) {
    // Keeps the ticks sparse: 30 s gets one every 5 s, seven in all, while 121 s gets one every 30
    // s.
    if (seconds <= 10) return 1;
    if (seconds <= 30) return 5;
    if (seconds <= 120) return 10;
    return 30;
}

}  // namespace

RangeStrip::RangeStrip(QWidget* parent) : QWidget(parent) {
    setFixedHeight(stripHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::SizeHorCursor);
}

void RangeStrip::setInputs(const Inputs& inputs) {
    // Compared before the assignment below overwrites the old inputs.
    const bool same = inputs.waveform == inputs_.waveform && inputs.total == inputs_.total && inputs.start == inputs_.start &&
                      inputs.end == inputs_.end && inputs.playhead == inputs_.playhead;
    inputs_ = inputs;
    if (!same) update();
}

double RangeStrip::xOf(Duration d) const {
    // An unknown or zero total puts every time at the left edge and avoids a division by zero.
    if (!inputs_.total || inputs_.total->count() <= 0) return 0;
    return static_cast<double>(d.count()) / static_cast<double>(inputs_.total->count()) * width();
}

// Painted from back to front: the dimming must come after the waveform to darken it, and the
// outline, grips and playhead after the dimming to stay bright.
void RangeStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    const double m = h / 2;

    QPainterPath strip;
    strip.addRoundedRect(QRectF(0, 0, w, h), 6, 6);
    painter.fillPath(strip, backgroundColor_);

    if (inputs_.waveform && !inputs_.waveform->peaks.empty())
        paintWaveform(painter);
    else
        paintSecondTicks(painter);

    const double xs = xOf(inputs_.start);
    const double xe = xOf(inputs_.end);
    const QColor dim = withOpacity(backgroundColor_, 0.65);
    painter.fillRect(QRectF(0, 0, xs, h), dim);
    painter.fillRect(QRectF(xe, 0, w - xe, h), dim);

    painter.setPen(QPen(rangeColor_, 2));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the stroke, so that the strip's edge does not cut it.
    painter.drawRect(QRectF(xs, 1, xe - xs, h - 2));

    // Each grip is 10 by 28 pixels, centred on its edge, so half of it lies outside the range.
    for (const double x : {xs, xe}) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(rangeColor_);
        painter.drawRoundedRect(QRectF(x - 5, m - 14, 10, 28), 3, 3);
        painter.setPen(QPen(backgroundColor_, 2));
        painter.drawLine(QPointF(x, m - 8), QPointF(x, m + 8));
    }

    if (inputs_.playhead) {
        const double x = xOf(*inputs_.playhead);
        painter.setPen(QPen(playheadColor_, 2));
        painter.drawLine(QPointF(x, 0), QPointF(x, h));
    }
}

// One column per pixel: the loudest peak of the column's share of the peaks.
void RangeStrip::paintWaveform(QPainter& painter) const {
    const std::vector<double>& peaks = inputs_.waveform->peaks;
    const auto n = static_cast<qint64>(peaks.size());
    const qint64 columns = width();
    const double h = height();
    const double m = h / 2;
    if (columns <= 0) return;
    painter.setPen(QPen(withOpacity(waveformColor_, 0.7), 1));
    for (qint64 i = 0; i < columns; ++i) {
        // With 1000 peaks over 480 columns, column 1 covers peaks 2 and 3. With fewer peaks than
        // columns the shares would be empty, so `from + 1` gives each column at least one peak,
        // and neighbours repeat it.
        const qint64 from = i * n / columns;
        const qint64 to = std::min(n, std::max(from + 1, (i + 1) * n / columns));
        double v = 0;
        for (qint64 k = from; k < to; ++k) v = std::max(v, peaks[static_cast<std::size_t>(k)]);
        // The 8 pixels leave a margin of 4 above and below a peak of 1. Silence still draws a line
        // one pixel to each side of the middle.
        const double half = std::max(1.0, v * (h - 8) / 2);
        // The half pixel centres the line in its column, which keeps it sharp under antialiasing.
        const double x = static_cast<double>(i) + 0.5;
        painter.drawLine(QPointF(x, m - half), QPointF(x, m + half));
    }
}

void RangeStrip::paintSecondTicks(QPainter& painter) const {
    // An unknown total counts as zero seconds and leaves a single tick at the left edge.
    const Duration total = inputs_.total.value_or(Duration(0));
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(total).count();
    const qint64 step = tickStep(seconds);
    const double h = height();
    // A pen of width 0 is cosmetic in Qt: one pixel wide whatever the scale.
    QPen hairline(withOpacity(tickColor_, 0.4), 0);
    painter.setPen(hairline);
    for (qint64 k = 0; k <= seconds; k += step) {
        const double x = xOf(std::chrono::seconds(k));
        painter.drawLine(QPointF(x, 0.7 * h), QPointF(x, h));
    }
}

void RangeStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    lastX_ = event->position().x();
    emit dragStarted(*lastX_, width());
}

void RangeStrip::mouseMoveEvent(QMouseEvent* event) {
    // `lastX_` is set only by a left press, so moves that follow another button's press, or none,
    // are ignored.
    if (!lastX_ || !(event->buttons() & Qt::LeftButton)) return;
    const double x = event->position().x();
    const double dx = x - *lastX_;
    // Steps are measured from the previous move and not from the press, so a listener must add
    // them up: moves to 10, 15 and 12 after a press at 10 report 5, then -3.
    lastX_ = x;
    if (dx != 0) emit dragMoved(dx, width());
}

void RangeStrip::mouseReleaseEvent(QMouseEvent*) {
    lastX_.reset();
}

}  // namespace brivon
