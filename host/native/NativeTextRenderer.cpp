#include "NativeTextRenderer.h"

#include "NativeEffects.h"
#include "NativeTextLayout.h"
#include "NativeTextPass.h"
#include "NativeTextSpec.h"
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

// x / 255, rounded, for x up to 255 × 255.
inline std::uint32_t div255(std::uint32_t x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// The outline of a glyph path: a line `width` wide centred on it, with mitred corners.
QPainterPath outlined(const QPainterPath& glyphs, double width) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setJoinStyle(Qt::MiterJoin);
    stroker.setMiterLimit(10);
    stroker.setCapStyle(Qt::FlatCap);
    QPainterPath path = stroker.createStroke(glyphs);
    path.setFillRule(Qt::WindingFill);
    return path;
}

// The colour through an 8-bit coverage image placed at `at`, over the premultiplied RGBA picture.
void compositeCoverage(QImage& picture, const QPoint& at, const QImage& coverage, quint32 argb) {
    const std::uint32_t alpha = argb >> 24;
    const std::uint32_t red = div255(((argb >> 16) & 0xFF) * alpha);
    const std::uint32_t green = div255(((argb >> 8) & 0xFF) * alpha);
    const std::uint32_t blue = div255((argb & 0xFF) * alpha);
    for (int y = 0; y < coverage.height(); ++y) {
        const std::uint8_t* cover = coverage.constScanLine(y);
        std::uint8_t* out = picture.scanLine(at.y() + y) + 4 * at.x();
        for (int x = 0; x < coverage.width(); ++x, out += 4) {
            const std::uint32_t c = cover[x];
            if (c == 0) continue;
            const std::uint32_t a = div255(alpha * c);
            const std::uint32_t keep = 255 - a;
            out[0] = static_cast<std::uint8_t>(div255(red * c) + div255(out[0] * keep));
            out[1] = static_cast<std::uint8_t>(div255(green * c) + div255(out[1] * keep));
            out[2] = static_cast<std::uint8_t>(div255(blue * c) + div255(out[2] * keep));
            out[3] = static_cast<std::uint8_t>(a + div255(out[3] * keep));
        }
    }
}

}  // namespace

void NativeTextRenderer::drawPass(QImage& picture, const QPainterPath& path, quint32 argb, double blur) {
    if ((argb >> 24) == 0 || path.isEmpty()) return;
    const double sigma = std::clamp(blur, 0.0, largestBlur);
    // Room for the three box blurs that make the Gaussian, each at most sigma + 1 wide: the
    // coverage at the border stays empty, so only the picture's own edges are extended.
    const double room = sigma > 0 ? 3 * sigma + 4 : 1;
    const QRectF bounds = path.boundingRect().adjusted(-room, -room, room, room);
    const QRect area = bounds.intersected(QRectF(picture.rect())).toAlignedRect().intersected(picture.rect());
    if (area.isEmpty()) return;
    QImage coverage(area.size(), QImage::Format_Alpha8);
    if (coverage.isNull()) return;
    coverage.fill(0);
    {
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(-area.topLeft());
        painter.fillPath(path, Qt::white);
    }
    blurCoverage(coverage, sigma, BlurEdges::extended);
    compositeCoverage(picture, area.topLeft(), coverage, argb);
}

std::optional<QImage> NativeTextRenderer::render(const NativeTextSpec& spec, quint32 argb, const NativeEffects& effects) {
    const std::optional<QPainterPath> glyphs = NativeTextLayout::outline(spec);
    if (!glyphs) return std::nullopt;
    QImage picture(static_cast<int>(NativeTextLayout::canvasWidth), static_cast<int>(NativeTextLayout::canvasHeight),
                   format);
    if (picture.isNull()) return std::nullopt;
    picture.fill(Qt::transparent);
    // Outlines by width: glow and stroke passes may share one.
    std::map<double, QPainterPath> outlines;
    for (const NativeTextPass& pass : NativeTextPass::of(effects)) {
        QPainterPath shape = *glyphs;
        if (pass.stroke > 0) {
            const double width = std::min(pass.stroke, largestStroke);
            auto found = outlines.find(width);
            if (found == outlines.end()) found = outlines.emplace(width, outlined(*glyphs, width)).first;
            shape = found->second;
        }
        if (pass.dx != 0 || pass.dy != 0) shape.translate(pass.dx, pass.dy);
        drawPass(picture, shape, pass.argb.value_or(argb), pass.blur);
    }
    return picture;
}

}  // namespace brivon
