// Outlines, grey masks and the shape effects drawn beneath and over a layer.
#include "NativeCompositor.h"

#include "NativePixels.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace brivon {

namespace {

// The outline is made of 64 chords of 5.625° each; on a circle of radius 400 a chord strays at
// most about half a pixel inside the true curve.
constexpr int ellipseSegments = 64;

// The origin is subtracted after scaling, so it must be given in scaled units: (10, 20) at scale 2
// × 2 with origin (5, 5) lands on (15, 35).
QPointF placed(const QPointF& p, const QSizeF& scale, const QPointF& origin) {
    return QPointF(p.x() * scale.width() - origin.x(), p.y() * scale.height() - origin.y());
}

// The grey mask of an outline over `area` of its space, as an 8-bit coverage.
std::optional<QImage> fillMask(const QPainterPath& outline, const QRect& area) {
    // An empty area gives no mask at all, while an empty outline over a real area gives a mask of
    // zeros.
    if (area.width() <= 0 || area.height() <= 0) return std::nullopt;
    QImage coverage(area.size(), QImage::Format_Alpha8);
    if (coverage.isNull()) return std::nullopt;
    coverage.fill(0);
    if (!outline.isEmpty()) {
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.translate(-area.topLeft());
        painter.drawPath(outline);
    }
    // Alpha8 and Grayscale8 both hold one byte per pixel, so the coverage becomes grey without
    // conversion. The painter's block has ended by here, so nothing is still drawing on the image.
    coverage.reinterpretAsFormat(QImage::Format_Grayscale8);
    return coverage;
}

NativeRaster moved(const NativeRaster& raster, double dx, double dy, const QRect& space) {
    NativeRaster shifted = raster;
    // The shift is rounded to whole pixels, halves away from zero, so the raster is moved without
    // resampling: 2.5 becomes 3 and -2.5 becomes -3.
    shifted.at += QPoint(static_cast<int>(std::lround(dx)), static_cast<int>(std::lround(dy)));
    return nativePixels::crop(shifted, shifted.rect() & space);
}

}  // namespace

QPainterPath NativeCompositor::path(const std::vector<NativeVertex>& vertices, const QSizeF& scale,
                                    const QPointF& origin) {
    QPainterPath outline;
    outline.setFillRule(Qt::WindingFill);
    if (vertices.empty()) return outline;
    outline.moveTo(placed(vertices.front().p, scale, origin));
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const NativeVertex& v = vertices[i];
        // The modulo leads the last vertex back to the first, so the closing edge can be a curve
        // like the others.
        const NativeVertex& next = vertices[(i + 1) % vertices.size()];
        const QPointF to = placed(next.p, scale, origin);
        if (!v.outH && !next.inH) {
            outline.lineTo(to);
            continue;
        }
        // Handles are offsets from their own vertex. If just one end has a handle, the other
        // control point falls on its vertex and the edge is still a cubic.
        outline.cubicTo(placed(v.p + v.outH.value_or(QPointF()), scale, origin),
                        placed(next.p + next.inH.value_or(QPointF()), scale, origin), to);
    }
    outline.closeSubpath();
    return outline;
}

QPainterPath NativeCompositor::ellipseOutline(const std::vector<NativeVertex>& vertices, const QSizeF& size) {
    QPainterPath outline;
    outline.setFillRule(Qt::WindingFill);
    if (vertices.size() != 4) return outline;
    // The circle inscribed in the unit square is sent through the homography built from the four
    // corners, so the ellipse follows their perspective. For k = 0 the source point is (1, 0.5),
    // for k = 16 it is (0.5, 1). The results are fractions of the size until they are multiplied
    // by it.
    const std::optional<NativeScene::Homography> h =
        NativeScene::homography({vertices[0].p, vertices[1].p, vertices[2].p, vertices[3].p});
    if (!h) return outline;
    QPolygonF points;
    for (int k = 0; k < ellipseSegments; ++k) {
        const double theta = k * 2 * std::numbers::pi / ellipseSegments;
        const QPointF p = NativeScene::apply(*h, QPointF(0.5 + 0.5 * std::cos(theta), 0.5 + 0.5 * std::sin(theta)));
        // A single point that is not finite discards the whole outline, so no broken polygon
        // reaches the painter.
        if (!std::isfinite(p.x()) || !std::isfinite(p.y())) return QPainterPath();
        points << QPointF(p.x() * size.width(), p.y() * size.height());
    }
    outline.addPolygon(points);
    outline.closeSubpath();
    return outline;
}

std::optional<QImage> NativeCompositor::maskImage(const QPainterPath& outline, const QSize& size, bool inverted,
                                                  double feather) {
    std::optional<QImage> mask = fillMask(outline, QRect(QPoint(0, 0), size));
    if (!mask) return std::nullopt;
    // Inverting comes before feathering, and an empty outline then gives a fully white mask.
    if (inverted) mask->invertPixels();
    if (feather > 0) nativePixels::gaussian(*mask, feather / 2);
    return mask;
}

// The mask covers just `within` and carries its top left corner, so later steps can line it up
// with other rasters.
std::optional<NativeRaster> NativeCompositor::maskRaster(const QPainterPath& outline, const QRect& within) {
    std::optional<QImage> mask = fillMask(outline, within);
    if (!mask) return std::nullopt;
    return NativeRaster{std::move(*mask), within.topLeft()};
}

// Both rasters are put at (0, 0), so the mask must be laid out on the picture's own pixel grid.
NativePicture NativeCompositor::masked(const NativePicture& picture, const QImage& mask) {
    NativeRaster pixels{picture.pixels(), QPoint(0, 0)};
    nativePixels::multiply(pixels, NativeRaster{mask, QPoint(0, 0)});
    return NativePicture::ofImage(std::move(pixels.image));
}

NativeRaster NativeCompositor::colorize(const NativeRaster& grey, quint32 argb) {
    return {nativePixels::colorize(grey.image, color(argb)), grey.at};
}

NativeRaster NativeCompositor::dilate(const NativeRaster& grey, double radius) {
    // Written as a negation so that a NaN radius also returns the input unchanged.
    if (!(radius > 0)) return grey;
    // The deep copy keeps the caller's pixels intact, since the morphology works in place.
    NativeRaster grown{grey.image.copy(), grey.at};
    nativePixels::morphology(grown.image, radius, true);
    return grown;
}

NativeRaster NativeCompositor::erode(const NativeRaster& grey, double radius) {
    if (!(radius > 0)) return grey;
    NativeRaster shrunk{grey.image.copy(), grey.at};
    nativePixels::morphology(shrunk.image, radius, false);
    return shrunk;
}

// Subtracting the eroded shape from the dilated one leaves a band reaching halfWidth to either
// side of the edge: a stroke of 6 at scale 1 passes 3 here.
NativeRaster NativeCompositor::ring(const NativeRaster& silhouette, double halfWidth) {
    return {nativePixels::difference(dilate(silhouette, halfWidth).image, erode(silhouette, halfWidth).image),
            silhouette.at};
}

// Each term mirrors what shapeEffects does with that effect, and the widest wins. A glow grows by
// r and then counts three times its blur of r, so a radius of 24 at scale 1 gives 4 × 12 = 48, and
// 51 with the 3 spare pixels. A bevel of depth d adds d for the ring, d for the shift and 1.5d for
// the blur. Change both methods together.
int NativeCompositor::silhouetteMargin(const NativeEffects& e, double s) {
    double reach = 0;
    if (e.hasShadow) reach = std::max(reach, 3 * std::abs(s * e.shadowBlur / 2));
    if (e.glowRadius > 0) reach = std::max(reach, 4 * s * e.glowRadius / 2);
    if (e.bevelDepth > 0) reach = std::max(reach, 3.5 * s * e.bevelDepth);
    if (e.strokeWidth > 0) reach = std::max(reach, s * e.strokeWidth / 2);
    if (!std::isfinite(reach)) return 0;
    // The cap keeps the value within int before the cast.
    return static_cast<int>(std::ceil(std::min(reach, 1e5))) + 3;
}

std::vector<NativeRaster> NativeCompositor::shapeEffects(const NativeRaster& silhouette, const QRect& space,
                                                         const NativeEffects& e, double s, bool above) {
    std::vector<NativeRaster> pictures;
    if (!above) {
        if (e.hasShadow) {
            // Blurring comes before the move, because the move crops to `space` and a blur made
            // afterwards would start from a cut edge.
            const NativeRaster shadow =
                moved(blur(silhouette, s * e.shadowBlur / 2), s * e.shadowDx, s * e.shadowDy, space);
            if (!shadow.image.isNull()) pictures.push_back(colorize(shadow, e.shadowArgb));
        }
        if (e.glowRadius > 0) {
            const double r = s * e.glowRadius / 2;
            pictures.push_back(colorize(blur(dilate(silhouette, r), r), e.glowArgb));
        }
        return pictures;
    }
    if (e.bevelDepth > 0) {
        const double d = s * e.bevelDepth;
        const NativeRaster band = ring(silhouette, d);
        // The same band is used twice: moved up and left for the highlight, then down and right
        // for the shade.
        for (const auto& [sign, argb] : {std::pair{-1.0, e.bevelHi}, std::pair{1.0, e.bevelLo}}) {
            NativeRaster side = moved(band, sign * d, sign * d, space);
            if (side.image.isNull()) continue;
            side = blur(side, d / 2);
            // Multiplying by the silhouette after the blur confines the bevel to the shape; in the
            // other order the blur would spread past its edge again.
            nativePixels::multiplyGrey(side, silhouette);
            pictures.push_back(colorize(side, argb));
        }
    }
    if (e.strokeWidth > 0) pictures.push_back(colorize(ring(silhouette, s * e.strokeWidth / 2), e.strokeArgb));
    return pictures;
}

}  // namespace brivon
