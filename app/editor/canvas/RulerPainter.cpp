/*
 * Works out the ticks of one ruler and draws them. ticks() takes zoom and offset from the matrix,
 * maps an output value m to the ruler as m * c + b and spaces the ticks through niceStep();
 * paint() draws them and then the line along the inner edge. Comparing two inputs tells whether a
 * redraw is needed.
 */
#include "RulerPainter.h"

#include "show/CanvasTransform.h"

#include <QFont>
#include <QPainter>

#include <cmath>

namespace brivon {

bool RulerPainter::Input::operator==(const Input& other) const {
    return horizontal == other.horizontal && outputExtent == other.outputExtent &&
           canvasExtent == other.canvasExtent && matrix == other.matrix;
}

double RulerPainter::niceStep(double x) {
    // For x = 120 the power is 100 and n is 1.2, so the step is 200.
    const double power = std::pow(10.0, std::floor(std::log10(x)));
    const double n = x / power;
    if (n <= 1) return power;
    if (n <= 2) return 2 * power;
    if (n <= 5) return 5 * power;
    return 10 * power;
}

std::vector<RulerPainter::Tick> RulerPainter::ticks(double length) const {
    std::vector<Tick> result;
    const double zoom = canvasZoomOf(input_.matrix);
    const double b = input_.horizontal ? input_.matrix(0, 3) : input_.matrix(1, 3);
    // Ruler pixels per output pixel: a box of 960 at zoom 2 for an output of 1920 gives 1.
    const double c = input_.canvasExtent * zoom / input_.outputExtent;
    // Zero extents or a zero zoom end up as 0, infinity or NaN, from which no step can be derived.
    if (!(c > 0) || !std::isfinite(c) || !std::isfinite(b)) return result;
    // With c = 0.5, 60 ruler pixels span 120 output pixels, so major ticks stand 200 apart, which
    // is 100 on the ruler, and minor ones 40.
    const double major = niceStep(minMajorPixels / c);
    const double minor = major / 5;
    const double end = (length - b) / c;
    // Starts at the last minor step at or before the ruler's near end. Counting whole steps keeps
    // rounding errors from adding up.
    for (double k = std::floor((-b / c) / minor);; ++k) {
        const double m = k * minor;
        if (m > end) break;
        if (m < 0 || m > input_.outputExtent) continue;
        // Each fifth step is major; the tolerance absorbs rounding in the division.
        Tick tick{m, m * c + b, std::abs(m / major - std::round(m / major)) < 0.000001, {}};
        if (tick.major) tick.label = QString::number(std::llround(m));
        result.push_back(std::move(tick));
    }
    return result;
}

void RulerPainter::paint(QPainter& painter, const QSizeF& size) const {
    painter.save();
    painter.fillRect(QRectF(QPointF(0, 0), size), QColor::fromRgba(background));
    painter.setPen(QPen(QColor::fromRgba(lineColour), 1));
    QFont font = painter.font();
    font.setPixelSize(static_cast<int>(labelPixelSize));
    painter.setFont(font);
    const bool horizontal = input_.horizontal;
    const double length = horizontal ? size.width() : size.height();
    const double inner = horizontal ? size.height() : size.width();
    for (const Tick& tick : ticks(length)) {
        const double reach = tick.major ? thickness * 0.55 : thickness * 0.25;
        painter.setPen(QPen(QColor::fromRgba(lineColour), 1));
        if (horizontal)
            painter.drawLine(QPointF(tick.position, inner), QPointF(tick.position, inner - reach));
        else
            painter.drawLine(QPointF(inner, tick.position), QPointF(inner - reach, tick.position));
        if (!tick.major) continue;
        painter.setPen(QColor::fromRgba(labelColour));
        if (horizontal) {
            painter.drawText(QRectF(tick.position + 2, 1, 200, inner), Qt::AlignLeft | Qt::AlignTop, tick.label);
        } else {
            painter.save();
            // After the turn the text runs upwards from just above its tick.
            painter.translate(1, tick.position - 2);
            painter.rotate(-90);
            painter.drawText(QRectF(0, 0, 200, inner), Qt::AlignLeft | Qt::AlignTop, tick.label);
            painter.restore();
        }
    }
    painter.setPen(QPen(QColor::fromRgba(lineColour), 1));
    // The half pixel centres the line on the last pixel row or column.
    if (horizontal)
        painter.drawLine(QPointF(0, size.height() - 0.5), QPointF(size.width(), size.height() - 0.5));
    else
        painter.drawLine(QPointF(size.width() - 0.5, 0), QPointF(size.width() - 0.5, size.height()));
    painter.restore();
}

}  // namespace brivon
