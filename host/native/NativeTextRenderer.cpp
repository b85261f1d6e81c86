#include "NativeTextRenderer.h"

#include "NativeEffects.h"
#include "NativeTextLayout.h"
#include "NativeTextPass.h"
#include "NativeTextRecipe.h"
#include "render/ImageFilters.h"

#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

namespace brivon {

namespace {

// Beyond this an outline only grows the work: far wider than the canvas, and small enough that no
// size computed from it overflows.
constexpr double largestStroke = 65536;

// The four bytes of a pixel each times a / 255, two at a time.
inline std::uint32_t byteMul(std::uint32_t x, std::uint32_t a) {
    std::uint32_t t = (x & 0xff00ff) * a;
    t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return x | t;
}

// What one kind of drawing fills: the glyphs, or the outlines of one width around them. Each glyph
// is filled on its own: the rasteriser splits a large outline into many bands and slows down.
struct Ink {
    NativeTextLayout::Glyphs shapes;
    QRectF bounds;
};

Ink inkOf(NativeTextLayout::Glyphs shapes) {
    Ink ink{.shapes = std::move(shapes)};
    for (const QPainterPath& shape : ink.shapes) ink.bounds |= shape.boundingRect();
    return ink;
}

// Lines `width` wide centred on the glyph outlines, with mitred corners.
Ink outlined(const Ink& glyphs, double width) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setJoinStyle(Qt::MiterJoin);
    stroker.setMiterLimit(10);
    stroker.setCapStyle(Qt::FlatCap);
    NativeTextLayout::Glyphs outlines;
    outlines.reserve(glyphs.shapes.size());
    for (const QPainterPath& glyph : glyphs.shapes) {
        QPainterPath outline = stroker.createStroke(glyph);
        outline.setFillRule(Qt::WindingFill);
        outlines.push_back(std::move(outline));
    }
    return inkOf(std::move(outlines));
}

// The coverage of the ink moved by `offset`, over `area` of the canvas, as 8-bit alpha. Drawn in
// 32 bits, for which the painter has its fast paths.
QImage coverageOf(const Ink& ink, const QPointF& offset, const QRect& area) {
    QImage drawn(area.size(), QImage::Format_ARGB32_Premultiplied);
    QImage coverage(area.size(), QImage::Format_Alpha8);
    if (drawn.isNull() || coverage.isNull()) return {};
    drawn.fill(0);
    {
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(offset - QPointF(area.topLeft()));
        for (const QPainterPath& shape : ink.shapes) painter.fillPath(shape, Qt::white);
    }
    const int width = area.width();
    for (int y = 0; y < area.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
        std::uint8_t* out = coverage.scanLine(y);
        for (int x = 0; x < width; ++x) out[x] = static_cast<std::uint8_t>(qAlpha(in[x]));
    }
    return coverage;
}

// The colour through an 8-bit coverage image placed at `at`, over the premultiplied RGBA picture.
void compositeCoverage(QImage& picture, const QPoint& at, const QImage& coverage, quint32 argb) {
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "RGBA bytes read as one word with alpha on top");
    const QRgb premultiplied = qPremultiply(argb);
    // R, G, B, A in memory order.
    const std::uint32_t colour = (premultiplied & 0xff00ff00) | ((premultiplied >> 16) & 0xff) |
                                 ((premultiplied & 0xff) << 16);
    const int width = coverage.width();
    for (int y = 0; y < coverage.height(); ++y) {
        const std::uint8_t* cover = coverage.constScanLine(y);
        auto* out = reinterpret_cast<std::uint32_t*>(picture.scanLine(at.y() + y)) + at.x();
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = cover[x];
            if (c == 0) continue;
            const std::uint32_t source = c == 255 ? colour : byteMul(colour, c);
            const std::uint32_t alpha = source >> 24;
            out[x] = alpha == 255 ? source : source + byteMul(out[x], 255 - alpha);
        }
    }
}

// One pass: the ink moved by `offset`, in the colour, blurred, composited over the picture.
void drawPass(QImage& picture, const Ink& ink, const QPointF& offset, quint32 argb, double blur) {
    if ((argb >> 24) == 0 || ink.shapes.empty()) return;
    const double sigma = std::clamp(blur, 0.0, NativeTextRenderer::largestBlur);
    // Room for the three box blurs that make the Gaussian, each at most sigma + 1 wide: the
    // coverage at the border stays empty, so only the picture's own edges are extended.
    const double room = sigma > 0 ? 3 * sigma + 4 : 1;
    const QRectF bounds = ink.bounds.translated(offset).adjusted(-room, -room, room, room);
    const QRect area = bounds.intersected(QRectF(picture.rect())).toAlignedRect().intersected(picture.rect());
    if (area.isEmpty()) return;
    QImage coverage = coverageOf(ink, offset, area);
    if (coverage.isNull()) return;
    blurCoverage(coverage, sigma, BlurEdges::extended);
    compositeCoverage(picture, area.topLeft(), coverage, argb);
}

}  // namespace

std::optional<QImage> NativeTextRenderer::render(const NativeTextRecipe& recipe, quint32 argb, const NativeEffects& effects) {
    std::optional<NativeTextLayout::Glyphs> glyphs = NativeTextLayout::outline(recipe);
    if (!glyphs) return std::nullopt;
    QImage picture(static_cast<int>(NativeTextLayout::canvasWidth), static_cast<int>(NativeTextLayout::canvasHeight),
                   format);
    if (picture.isNull()) return std::nullopt;
    picture.fill(Qt::transparent);
    const Ink fill = inkOf(std::move(*glyphs));
    // Outlines by width: glow and stroke passes may share one.
    std::map<double, Ink> outlines;
    for (const NativeTextPass& pass : NativeTextPass::of(effects)) {
        const Ink* ink = &fill;
        if (pass.stroke > 0) {
            const double width = std::min(pass.stroke, largestStroke);
            auto found = outlines.find(width);
            if (found == outlines.end()) found = outlines.emplace(width, outlined(fill, width)).first;
            ink = &found->second;
        }
        drawPass(picture, *ink, QPointF(pass.dx, pass.dy), pass.argb.value_or(argb), pass.blur);
    }
    return picture;
}

}  // namespace brivon
