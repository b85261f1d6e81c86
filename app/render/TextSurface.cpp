/*
 * Turns a text into one filled outline and draws that outline once for each effect pass, the plain
 * text last. outline picks the font, builds a cache key from what shapes the glyphs, and on a miss
 * lays the text out either in wrapped lines or cluster by cluster along a circle. Both layouts
 * work in units of a 100-pixel font and scale the result to the box. The cache is shared by the
 * whole process and guarded by a mutex; colours and effects stay out of it, since they do not
 * change the outline.
 */
#include "TextSurface.h"

#include "BlurredRaster.h"
#include "TextPass.h"
#include "model/TextPaint.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <list>
#include <mutex>
#include <numbers>

namespace brivon {

namespace {

// Text is laid out at this pixel size and scaled, so that fractional sizes keep their metrics.
constexpr double referenceSize = 100;
constexpr double lineHeightFactor = 1.2;
constexpr double marginFactor = 0.04;

QFont fontOf(const TextPaint& paint, const QString& defaultFamily) {
    QString family = paint.fontFamily.value_or(QString());
    if (family.isEmpty() || !QFontDatabase::hasFamily(family)) family = defaultFamily;
    QFont font(family);
    font.setPixelSize(static_cast<int>(referenceSize));
    font.setWeight(paint.bold ? QFont::Bold : QFont::Normal);
    font.setItalic(paint.italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferOutline);
    return font;
}

// Glyph outlines of the laid-out lines, in reference units.
QPainterPath glyphsOf(const QTextLayout& layout) {
    QPainterPath path;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont font = run.rawFont();
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        // pathForGlyph is relative to the glyph's own origin, so each path is moved to its place
        // in the layout.
        for (qsizetype i = 0; i < indexes.size(); ++i)
            path.addPath(font.pathForGlyph(indexes[i]).translated(positions[i]));
    }
    // With the default odd-even rule, overlapping glyphs would show holes where they cross.
    path.setFillRule(Qt::WindingFill);
    return path;
}

// How far the baseline sits below the top of a line box 1.2 × the size high: the font's ascent
// and descent stretched to fill the box.
double baselineIn(const QFont& font) {
    const QFontMetricsF metrics(font);
    const double content = metrics.ascent() + metrics.descent();
    // An ascent of 80 and a descent of 20 give 80 × 120 / 100 = 96, leaving 24 below the baseline.
    // A font without metrics gets the reference size.
    return content > 0 ? metrics.ascent() * lineHeightFactor * referenceSize / content : referenceSize;
}

QPainterPath straightOutline(const QSizeF& size, const TextPaint& paint, const QFont& font, QString text) {
    // The text size is a fraction of the box height: 0.1 in a box 1080 high is 108 pixels, a scale
    // of 1.08.
    const double scale = paint.size * size.height() / referenceSize;
    // Written as a negation so that NaN is rejected along with zero and negative scales.
    if (!(scale > 0) || !std::isfinite(scale)) return {};
    const double margin = marginFactor * size.width();
    // Wrapping happens before scaling, so the available width is converted to reference units.
    const double boxWidth = (size.width() - 2 * margin) / scale;
    // QTextLayout breaks lines at the line separator, not at a newline character.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);

    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const double lineHeight = lineHeightFactor * referenceSize;
    const double baseline = baselineIn(font);
    int count = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(boxWidth);
        const double natural = line.naturalTextWidth();
        double x = 0;
        if (paint.align == TextAlignment::center) x = (boxWidth - natural) / 2;
        if (paint.align == TextAlignment::right) x = boxWidth - natural;
        // A line's position is its top, so subtracting its own ascent puts the baseline on the
        // fixed grid, even when a fallback font makes the line taller.
        line.setPosition(QPointF(x, count * lineHeight + baseline - line.ascent()));
        ++count;
    }
    layout.endLayout();
    const double blockHeight = count * lineHeight * scale;

    QTransform place;
    // Centres the block vertically; text taller than the box gets a negative offset and overflows
    // equally above and below.
    place.translate(margin, (size.height() - blockHeight) / 2);
    place.scale(scale, scale);
    return place.map(glyphsOf(layout));
}

// Bends the text, joined into a single line, around a circle whose arc length equals the text's
// width. A positive arc raises the middle above the ends, a negative one lowers it; the middle of
// the text stays at the centre of the box.
QPainterPath arcOutline(const QSizeF& size, const TextPaint& paint, const QFont& font, QString text) {
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QChar::LineSeparator, QLatin1Char(' '));
    if (text.isEmpty()) return {};
    const double scale = paint.size * size.height() / referenceSize;
    if (!(scale > 0) || !std::isfinite(scale)) return {};

    struct Cluster {
        QPainterPath path;
        double width = 0;
    };
    std::vector<Cluster> clusters;
    const QFontMetricsF metrics(font);
    const double baseline = baselineIn(font);
    // Splitting by grapheme keeps a letter and its combining marks in one piece, so they rotate
    // together.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype start = 0, end = finder.toNextBoundary(); end != -1; start = end, end = finder.toNextBoundary()) {
        const QString piece = text.mid(start, end - start);
        QTextLayout layout(piece, font);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        // Wide enough that a cluster does not wrap.
        line.setLineWidth(1e7);
        line.setPosition(QPointF(0, baseline - line.ascent()));
        layout.endLayout();
        clusters.push_back({glyphsOf(layout), metrics.horizontalAdvance(piece) * scale});
    }
    double total = 0;
    for (const Cluster& c : clusters) total += c.width;
    if (!(total > 0)) return {};

    // The limit keeps the two ends of the text from meeting. The caller has sent arcs near zero to
    // the straight layout, so the division below is by a non-zero angle.
    const double theta = std::clamp(paint.arc, -350.0, 350.0) * std::numbers::pi / 180;
    const double radius = total / std::abs(theta);
    const double h = theta > 0 ? 1 : -1;
    // Offsets the circle's centre by one radius, so that at phi = 0 the vertical terms cancel and
    // the text passes through the box's centre.
    const double e = h * radius;
    const double clusterHeight = lineHeightFactor * referenceSize * scale;
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    double before = 0;
    for (const Cluster& c : clusters) {
        // The angle of the cluster's middle, measured from the text's middle. Two clusters 100
        // wide on a radius of 200 sit at -0.25 and 0.25 radians. For a negative arc the sign flips
        // here and again through h, so the text still reads left to right.
        double phi = (before + c.width / 2 - total / 2) / radius;
        if (theta < 0) phi = -phi;
        QTransform place;
        place.translate(size.width() / 2 + h * radius * std::sin(phi),
                        size.height() / 2 + e - h * radius * std::cos(phi));
        place.rotateRadians(phi);
        // Centres the cluster on its point of the circle, with 80% of its line box above the
        // curve.
        place.translate(-c.width / 2, -0.8 * clusterHeight);
        place.scale(scale, scale);
        path.addPath(place.map(c.path));
        before += c.width;
    }
    return path;
}

// Glyph advances move by 1/64 of a pixel with what other text of the same font file (the
// interface's hinted labels) left in the font engines, which the process shares. Outlines made are
// kept, the most recently used ones, so that a text draws the same each time: an export made twice
// writes the same pictures.
class TextOutlines {
public:
    static constexpr std::size_t kept = 64;

    template <class Make>
    QPainterPath get(const QString& key, const Make& make) {
        {
            const std::lock_guard lock(mutex_);
            for (auto it = entries_.begin(); it != entries_.end(); ++it) {
                if (it->first != key) continue;
                // Moves the entry to the front without copying it, which keeps the list ordered by
                // latest use.
                entries_.splice(entries_.begin(), entries_, it);
                return entries_.front().second;
            }
        }
        // Made without the lock, so a slow layout does not block other threads. Two threads
        // missing the same key may both add it; the duplicate only takes up a slot until it is
        // evicted.
        QPainterPath made = make();
        const std::lock_guard lock(mutex_);
        entries_.emplace_front(key, made);
        if (entries_.size() > kept) entries_.pop_back();
        return made;
    }

private:
    std::mutex mutex_;
    std::list<std::pair<QString, QPainterPath>> entries_;
};

TextOutlines& textOutlines() {
    static TextOutlines outlines;
    return outlines;
}

}  // namespace

QPainterPath TextSurface::outline(const QSizeF& size, const TextPaint& paint, const QString& defaultFamily) {
    if (paint.text.isEmpty() || size.isEmpty()) return {};
    const QFont font = fontOf(paint, defaultFamily);
    QString text = drawnText(paint.text);
    // Anything new that changes the outline must join this key, or stale outlines would be
    // returned. Seventeen significant digits keep different doubles apart, and the text is
    // appended after the arg calls so that a "%1" inside it is not substituted.
    const QString key = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8\n")
                            .arg(size.width(), 0, 'g', 17)
                            .arg(size.height(), 0, 'g', 17)
                            .arg(paint.size, 0, 'g', 17)
                            .arg(paint.arc, 0, 'g', 17)
                            .arg(static_cast<int>(paint.align))
                            .arg(font.bold())
                            .arg(font.italic())
                            .arg(font.family()) +
                        text;
    return textOutlines().get(key, [&] {
        return isArc(paint.arc) ? arcOutline(size, paint, font, text) : straightOutline(size, paint, font, text);
    });
}

void TextSurface::paint(QPainter& painter, const QSizeF& size, const TextPaint& paint, const LayerEffects& effects,
                        const QString& defaultFamily) {
    const QPainterPath glyphs = outline(size, paint, defaultFamily);
    if (glyphs.isEmpty()) return;
    const QRectF box(QPointF(0, 0), size);
    // Effect lengths refer to a height of 1080: in a box 720 high, an offset of 6 becomes 4.
    for (const TextPass& pass : textPasses(effects, size.height() / 1080)) {
        const QPainterPath moved = pass.offset.isNull() ? glyphs : glyphs.translated(pass.offset);
        const std::optional<TextPass::Foreground> foreground = pass.foreground();
        // Only the plain pass has no colour of its own, so it takes the paint's.
        if (!foreground) {
            drawBlurredPath(painter, {.path = moved, .color = QColor::fromRgba(paint.argb)}, box);
            continue;
        }
        drawBlurredPath(painter,
                        {.path = moved,
                         .color = foreground->color,
                         .strokeWidth = foreground->strokeWidth,
                         .sigma = foreground->blur},
                        box);
    }
}

}  // namespace brivon
