/*
 * Paints the test pattern into an image in memory: the chart first, then the label lines on black
 * bars, stacked downwards from just below the centre. labels composes the texts, and render
 * measures and draws each with labelFont. Fonts are sized in points, so render sets the image's
 * resolution before it creates the painter or any metrics; otherwise the text would come out at
 * another pixel height.
 */
#include "GlPatternImage.h"

#include "media/MediaStore.h"
#include "render/TestPattern.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace brivon {

namespace {

// Pictures are made at 96 dots per inch, where a point is 4/3 of a pixel.
constexpr int dotsPerMeter = 3780;
// At 96 dots per inch, 72 points span 96 pixels, and 72 / 96 = 0.75.
constexpr double pointsPerPixel = 0.75;

// The search runs on the first call and its result is kept, so the font file is registered at most
// once.
QString labelFamily() {
    static const QString family = [] {
        const QString helvetica = QStringLiteral("Helvetica");
        if (QFontDatabase::hasFamily(helvetica)) return helvetica;
        const QString assets = MediaStore::findAssetFolder();
        const int id = assets.isEmpty()
                           ? -1
                           : QFontDatabase::addApplicationFont(QDir(assets).filePath(QStringLiteral("fonts/DejaVuSans-Bold.ttf")));
        // A missing folder and a font that fails to load both leave id at -1; the family is then
        // requested by name.
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        return families.isEmpty() ? QStringLiteral("DejaVu Sans") : families.front();
    }();
    return family;
}

}  // namespace

// An output of 1920 × 1080 in a 1280 × 720 window gives two lines; equal sizes give just the
// first.
QStringList GlPatternImage::labels(qint64 outputWidth, qint64 outputHeight, int windowWidth, int windowHeight) {
    const auto size = [](qint64 w, qint64 h) { return QStringLiteral("%1 × %2").arg(w).arg(h); };
    QStringList result{size(outputWidth, outputHeight)};
    if (outputWidth != windowWidth || outputHeight != windowHeight)
        result << QStringLiteral("→ ") + size(windowWidth, windowHeight);
    return result;
}

QFont GlPatternImage::labelFont(double pixels) {
    QFont font(labelFamily());
    font.setBold(true);
    // The floor keeps the size above 0, which Qt requires: a 1 × 1 image asks for only 0.06
    // pixels.
    font.setPointSizeF(std::max(pixels, 0.1) * pointsPerPixel);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QImage GlPatternImage::render(int w, int h, const QStringList& labels) {
    if (w < 1 || h < 1) return {};
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull()) return {};
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    QPainter painter(&image);
    TestPattern::paintChart(painter, QSizeF(w, h));

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double m = std::min(w, h);
    double top = h / 2.0 + 0.05 * m;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const bool first = i == 0;
        const QFont font = labelFont(m * (first ? 0.06 : 0.035));
        const QFontMetricsF metrics(font, &image);
        const double width = metrics.horizontalAdvance(labels[i]);
        const double height = metrics.ascent() + metrics.descent();
        const double x = (w - width) / 2;
        // The bar reaches 4 pixels past the text on either side.
        painter.fillRect(QRectF(x - 4, top, width + 8, height), Qt::black);
        painter.setFont(font);
        painter.setPen(first ? QColor(Qt::white) : QColor::fromRgba(TestPattern::accent));
        // drawText places the baseline, so the ascent is added to reach it from the bar's top.
        painter.drawText(QPointF(x, top + metrics.ascent()), labels[i]);
        top += height;
    }
    return image;
}

}  // namespace brivon
