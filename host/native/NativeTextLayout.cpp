#include "NativeTextLayout.h"

#include "NativeTextFont.h"
#include "NativeTextRecipe.h"
#include "model/TextPaint.h"

#include <QGlyphRun>
#include <QRawFont>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace brivon {

namespace {

QTextOption layoutOption(QTextOption::WrapMode wrap) {
    QTextOption option;
    option.setWrapMode(wrap);
    // Fractional advances, as the outlines scale.
    option.setUseDesignMetrics(true);
    return option;
}

// The outline of each glyph with any, at its position.
NativeTextLayout::Glyphs glyphOutlines(const QList<QGlyphRun>& runs) {
    NativeTextLayout::Glyphs outlines;
    for (const QGlyphRun& run : runs) {
        const QRawFont font = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            QPainterPath path = font.pathForGlyph(glyphs[i]);
            if (path.isEmpty()) continue;
            path.translate(positions[i]);
            path.setFillRule(Qt::WindingFill);
            outlines.push_back(std::move(path));
        }
    }
    return outlines;
}

// The outlines, each mapped.
NativeTextLayout::Glyphs mapped(const NativeTextLayout::Glyphs& glyphs, const QTransform& transform) {
    NativeTextLayout::Glyphs result;
    result.reserve(glyphs.size());
    for (const QPainterPath& glyph : glyphs) result.push_back(transform.map(glyph));
    return result;
}

// Every kind of line break as the one a text layout breaks at.
QString withLineSeparators(QString text) {
    text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    for (const QChar breaking : {QChar(u'\n'), QChar(u'\r'), QChar(QChar::ParagraphSeparator)})
        text.replace(breaking, QChar::LineSeparator);
    return text;
}

}  // namespace

std::optional<NativeTextLayout::Glyphs> NativeTextLayout::outline(const NativeTextRecipe& recipe) {
    const double size = recipe.size * canvasHeight;
    const bool bent = std::abs(recipe.arc) >= 0.5;
    // A font of no size (or none at all) draws no glyph.
    if (!(size > 0) || !std::isfinite(size)) return bent ? std::nullopt : std::optional(Glyphs());
    const QFont font = NativeTextFont::of(recipe, size);
    const QString text = drawnText(recipe.text);
    return bent ? arc(text, font, recipe.arc) : straight(text, font, recipe.align);
}

NativeTextLayout::Glyphs NativeTextLayout::straight(const QString& text, const QFont& font, const QString& align) {
    const double lineHeight = lineFactor * font.pointSizeF();
    const double boxWidth = canvasWidth - 2 * margin;
    QTextLayout layout(withLineSeparators(text), font, NativeTextFont::canvasDevice());
    layout.setTextOption(layoutOption(QTextOption::WrapAtWordBoundaryOrAnywhere));
    // Lines lie one under the other, each on the bottom of its 1.2 × size band, and the whole block
    // is centred on the canvas: a text taller than the canvas shows its middle lines.
    int count = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(boxWidth);
        const double free = boxWidth - line.naturalTextWidth();
        double x = free / 2;
        if (align == u"left") x = 0;
        if (align == u"right") x = free;
        const double bottom = static_cast<double>(count + 1) * lineHeight;
        line.setPosition(QPointF(x, bottom - line.descent() - line.ascent()));
        ++count;
    }
    layout.endLayout();
    const double top = (canvasHeight - static_cast<double>(count) * lineHeight) / 2;
    // Only lines whose band lies within a line of the canvas can leave ink on it.
    QList<QGlyphRun> runs;
    for (int i = 0; i < count; ++i) {
        const double bandTop = top + static_cast<double>(i) * lineHeight;
        if (bandTop + 2 * lineHeight <= 0 || bandTop - lineHeight >= canvasHeight) continue;
        runs += layout.lineAt(i).glyphRuns();
    }
    return mapped(glyphOutlines(runs), QTransform::fromTranslate(margin, top));
}

std::optional<NativeTextLayout::Glyphs> NativeTextLayout::arc(const QString& text, const QFont& font, double degrees) {
    QString line = text;
    line.replace(u'\n', u' ');
    if (line.isEmpty()) return std::nullopt;

    struct Cluster {
        Glyphs glyphs;
        double width = 0;
    };
    std::vector<Cluster> clusters;
    double total = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
    for (qsizetype start = 0, end = finder.toNextBoundary(); end != -1; start = end, end = finder.toNextBoundary()) {
        QTextLayout layout(line.mid(start, end - start), font, NativeTextFont::canvasDevice());
        layout.setTextOption(layoutOption(QTextOption::NoWrap));
        layout.beginLayout();
        QTextLine single = layout.createLine();
        single.setLineWidth(canvasWidth * 1e3);
        // The baseline at y = 0.
        single.setPosition(QPointF(0, -single.ascent()));
        layout.endLayout();
        clusters.push_back({glyphOutlines(layout.glyphRuns()), single.horizontalAdvance()});
        total += clusters.back().width;
    }
    if (!(total > 0) || !std::isfinite(total)) return std::nullopt;

    const double theta = std::clamp(degrees, -350.0, 350.0) * std::numbers::pi / 180;
    const double radius = total / std::abs(theta);
    const double sigma = theta > 0 ? 1 : -1;
    Glyphs placed;
    double before = 0;
    for (const Cluster& cluster : clusters) {
        const double angle = sigma * (before + cluster.width / 2 - total / 2) / radius;
        // The middle of the cluster's baseline on the circle, the baseline along its tangent.
        QTransform place;
        place.translate(canvasWidth / 2 + sigma * radius * std::sin(angle),
                        canvasHeight / 2 + sigma * radius * (1 - std::cos(angle)));
        place.rotateRadians(angle);
        place.translate(-cluster.width / 2, 0);
        for (QPainterPath& glyph : mapped(cluster.glyphs, place)) placed.push_back(std::move(glyph));
        before += cluster.width;
    }
    return placed;
}

}  // namespace brivon
