/*
 * Turns the output's size into line positions in output pixels, then maps each position, as a
 * fraction of the output, onto the box being painted. The positions depend on the resolution
 * alone, not on the box or the view.
 */
#include "GridPainter.h"

#include "RulerPainter.h"

#include <QPainter>

#include <cmath>

namespace brivon {

namespace {

std::vector<double> linesBelow(double extent, double step) {
    std::vector<double> lines;
    // The negated test also turns away a NaN step. A zero step or an infinite extent would keep
    // the loop below from ending.
    if (!(step > 0) || !std::isfinite(extent)) return lines;
    // Extent 1920 with step 200 gives 200 to 1800.
    for (int i = 1; i * step < extent; ++i) lines.push_back(i * step);
    return lines;
}

}  // namespace

double GridPainter::spacing() const {
    return RulerPainter::niceStep(resolution_.width() / 16);
}

std::vector<double> GridPainter::verticalLines() const {
    return linesBelow(resolution_.width(), spacing());
}

std::vector<double> GridPainter::horizontalLines() const {
    return linesBelow(resolution_.height(), spacing());
}

void GridPainter::paint(QPainter& painter, const QSizeF& size) const {
    if (!(resolution_.width() > 0) || !(resolution_.height() > 0)) return;
    painter.save();
    QColor line(Qt::white);
    line.setAlphaF(0.12f);
    painter.setPen(QPen(line, 1));
    for (const double x : verticalLines()) {
        const double at = x / resolution_.width() * size.width();
        painter.drawLine(QPointF(at, 0), QPointF(at, size.height()));
    }
    for (const double y : horizontalLines()) {
        const double at = y / resolution_.height() * size.height();
        painter.drawLine(QPointF(0, at), QPointF(size.width(), at));
    }
    painter.restore();
}

}  // namespace brivon
