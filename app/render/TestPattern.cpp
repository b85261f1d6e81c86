/*
 * Paints a calibration chart scaled to the box it is given, with text labels naming the output's
 * size. paint draws the chart first and then stacks the labels downwards from just below the
 * centre, each one starting where the previous one ended. Proportions follow the shorter side of
 * the box, while line widths are fixed in painter units. Both painting methods save and restore
 * the painter, so either can be called alone.
 */
#include "TestPattern.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace brivon {

namespace {

// Labels are measured and outlined at this pixel size and then scaled, because setPixelSize takes
// whole numbers while label sizes are fractions of the box.
constexpr double patternFontReferenceSize = 100;

void line(QPainter& painter, const QColor& color, double width, QPointF from, QPointF to) {
    QPen pen(color, width);
    // QPen's default square cap would lengthen the line by half its width at both ends.
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.drawLine(from, to);
}

// One label centred on x = centreX with its top at `top`, on black; returns its height.
double drawLabel(QPainter& painter, const QString& text, double fontSize, const QColor& color, double centreX,
                 double top, const QString& family) {
    QFont font(family);
    font.setPixelSize(static_cast<int>(patternFontReferenceSize));
    font.setWeight(QFont::DemiBold);
    font.setHintingPreference(QFont::PreferNoHinting);
    const QFontMetricsF metrics(font);
    const double scale = fontSize / patternFontReferenceSize;
    const double width = metrics.horizontalAdvance(text) * scale;
    // Leading is left out, so the next label's black box touches this one without a gap.
    const double height = (metrics.ascent() + metrics.descent()) * scale;
    const QPointF topLeft(centreX - width / 2, top);
    painter.fillRect(QRectF(topLeft, QSizeF(width, height)), Qt::black);
    QPainterPath glyphs;
    // addText places the baseline, so starting at the ascent puts the top of the text at y = 0,
    // level with the black box.
    glyphs.addText(QPointF(0, metrics.ascent()), font, text);
    QTransform place;
    // The transform called last acts on the points first: glyphs are scaled, then moved. In the
    // other order the offset would be scaled too.
    place.translate(topLeft.x(), topLeft.y());
    place.scale(scale, scale);
    painter.fillPath(place.map(glyphs), color);
    return height;
}

}  // namespace

QString resolutionLabel(const QSizeF& size) {
    return QStringLiteral("%1 × %2").arg(std::llround(size.width())).arg(std::llround(size.height()));
}

QStringList TestPattern::labels(const QSizeF& resolution, const std::optional<QSizeF>& windowSize) {
    QStringList result{resolutionLabel(resolution)};
    // Compared as rounded, the way they are printed: a window of 1920.3 against a resolution of
    // 1920 adds no second label.
    if (windowSize && (std::llround(windowSize->width()) != std::llround(resolution.width()) ||
                       std::llround(windowSize->height()) != std::llround(resolution.height())))
        result << QStringLiteral("→ ") + resolutionLabel(*windowSize);
    return result;
}

void TestPattern::paint(QPainter& painter, const QSizeF& box, const QSizeF& resolution,
                        const std::optional<QSizeF>& windowSize, const QString& fontFamily) {
    const double w = box.width();
    const double h = box.height();
    const double m = std::min(w, h);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintChart(painter, box);
    const QStringList texts = labels(resolution, windowSize);
    // For a 1920 × 1080 box m is 1080, so the labels start at 540 + 54 = 594, with font sizes 64.8
    // and 37.8.
    double top = h / 2 + 0.05 * m;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const bool first = i == 0;
        top += drawLabel(painter, texts[i], (first ? 0.06 : 0.035) * m, first ? QColor(Qt::white) : QColor::fromRgba(accent),
                         w / 2, top, fontFamily);
    }
    painter.restore();
}

void TestPattern::paintChart(QPainter& painter, const QSizeF& box) {
    const double w = box.width();
    const double h = box.height();
    const double m = std::min(w, h);
    const QColor white(Qt::white);
    const QColor blue = QColor::fromRgba(accent);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(0, 0, w, h), Qt::black);

    QColor grid = white;
    grid.setAlphaF(0.35);
    // The fifth line of each direction lies under the centre cross, which is drawn later and
    // wider.
    for (int i = 1; i <= 9; ++i) {
        line(painter, grid, 1, QPointF(w * i / 10, 0), QPointF(w * i / 10, h));
        line(painter, grid, 1, QPointF(0, h * i / 10), QPointF(w, h * i / 10));
    }

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(white, 2));
    // A pen of width 2 is centred on its path, so the inset of 1 keeps the whole border inside the
    // box.
    painter.drawRect(QRectF(1, 1, w - 2, h - 2));

    line(painter, white, 2, QPointF(w / 2, 0), QPointF(w / 2, h));
    line(painter, white, 2, QPointF(0, h / 2), QPointF(w, h / 2));

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(blue, 2));
    painter.drawEllipse(QPointF(w / 2, h / 2), 0.4 * m, 0.4 * m);
    painter.setPen(QPen(white, 2));
    painter.drawEllipse(QPointF(w / 2, h / 2), 0.2 * m, 0.2 * m);

    const double l = 0.06 * m;
    const QPointF corners[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    for (const QPointF& c : corners) {
        // The arms point into the box: the corner (w, 0) gets dx = -l and dy = l.
        const double dx = c.x() == 0 ? l : -l;
        const double dy = c.y() == 0 ? l : -l;
        line(painter, blue, 4, c, c + QPointF(dx, 0));
        line(painter, blue, 4, c, c + QPointF(0, dy));
    }
    painter.restore();
}

}  // namespace brivon
