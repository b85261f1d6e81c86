/*
 * Paints a filled or stroked path with a Gaussian-style blur by way of an image. The shape is
 * drawn as plain coverage, blurred, coloured and, where a clip is given, cut along it; the result
 * is then stretched over the rectangle it stands for in the path's own units. Wide blurs are
 * computed on a coarser grid to save work. A path with neither blur nor clip skips the image and
 * is painted directly.
 */
#include "BlurredRaster.h"

#include "BandPainter.h"
#include "ImageFilters.h"

#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

namespace brivon {

namespace {

// Blurs wider than this many pixels are computed on a grid this much coarser.
int reductionFor(double deviceSigma) {
    // A sigma of 10 pixels gives 10 / 4 = 2, so the grid is halved and blurred with sigma 5. Below
    // 8 the grid stays at full resolution; from 32 on the reduction stays at 8.
    return std::clamp(static_cast<int>(std::floor(deviceSigma / 4)), 1, 8);
}

}  // namespace

QPainterPath BlurredPath::coveredPath() const {
    if (!strokeWidth) return path;
    // Same join and cap as the pen in drawBlurredPath, so a stroke keeps its shape whether blurred
    // or sharp.
    QPainterPathStroker stroker;
    stroker.setWidth(*strokeWidth);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setCapStyle(Qt::FlatCap);
    return stroker.createStroke(path);
}

BlurredRaster BlurredRaster::render(const BlurredPath& drawing, double resolution, const QRectF& limit) {
    BlurredRaster raster;
    // Written as a negation so that NaN is refused too. The raster returned here has a null image,
    // which draw skips.
    if (!(resolution > 0) || !std::isfinite(resolution) || drawing.color.alpha() == 0) return raster;
    const QPainterPath covered = drawing.coveredPath();
    // In path units: three sigmas for the blur's reach plus two device pixels. Sigma 4 at
    // resolution 2 gives 12 + 1 = 13. The limit grows by the same margin, since a shape just
    // outside it still bleeds in.
    const double margin = 3 * std::max(drawing.sigma, 0.0) + 2 / resolution;
    const QRectF area = covered.boundingRect()
                            .adjusted(-margin, -margin, margin, margin)
                            .intersected(limit.adjusted(-margin, -margin, margin, margin));
    if (area.isEmpty() || !std::isfinite(area.width()) || !std::isfinite(area.height())) return raster;

    const double deviceSigma = drawing.sigma * resolution;
    const int reduction = reductionFor(deviceSigma);
    const double pixelsPerUnit = resolution / reduction;
    const QPointF origin = area.topLeft();
    const QSize size(static_cast<int>(std::ceil(area.width() * pixelsPerUnit)) + 1,
                     static_cast<int>(std::ceil(area.height() * pixelsPerUnit)) + 1);
    // A raster that large would be no blur anybody sees; refuse rather than allocate it.
    if (static_cast<qint64>(size.width()) * size.height() > 64LL * 1024 * 1024) return raster;

    QImage coverage(size, QImage::Format_Alpha8);
    coverage.fill(0);
    {
        QPainter p(&coverage);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(pixelsPerUnit, pixelsPerUnit);
        p.translate(-origin);
        p.fillPath(covered, Qt::white);
    }
    // The blur works in grid pixels, so sigma shrinks with the grid.
    blurCoverage(coverage, deviceSigma / reduction);
    raster.image_ = colorizeCoverage(coverage, drawing.color);
    if (!drawing.clip.isEmpty()) {
        // The cut is made at full resolution, so that a coarse blur does not blur the edge.
        double fine = pixelsPerUnit;
        if (reduction > 1) {
            // The enlarged image has `reduction` times the pixels per unit, which is the full
            // resolution again; the origin stays the same.
            fine = resolution;
            QImage full(QSize(static_cast<int>(std::ceil(size.width() * reduction)),
                              static_cast<int>(std::ceil(size.height() * reduction))),
                        QImage::Format_ARGB32_Premultiplied);
            full.fill(Qt::transparent);
            QPainter up(&full);
            up.setRenderHint(QPainter::SmoothPixmapTransform);
            up.drawImage(QRectF(QPointF(0, 0), QSizeF(size) * reduction), raster.image_);
            // The painter must let go of the image before it is moved away.
            up.end();
            raster.image_ = std::move(full);
        }
        const QPainterPath outside = outsideOf(
            drawing.clip,
            QRectF(origin, QSizeF(size.width() / pixelsPerUnit, size.height() / pixelsPerUnit)).adjusted(-1, -1, 1, 1));
        QPainter p(&raster.image_);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(fine, fine);
        p.translate(-origin);
        // Erases by the source's alpha, so black serves only as an opaque colour.
        p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        p.fillPath(outside, Qt::black);
    }
    // Taken from the whole pixel size, not from `area`: 100 units at 1.5 pixels each make 151
    // pixels, which span about 100.67 units. Using `area` would squeeze the image slightly.
    raster.target_ = QRectF(origin, QSizeF(size.width() / pixelsPerUnit, size.height() / pixelsPerUnit));
    return raster;
}

void BlurredRaster::draw(QPainter& painter) const {
    if (image_.isNull()) return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target_, image_);
    painter.restore();
}

QPainterPath outsideOf(const QPainterPath& path, const QRectF& rect) {
    QPainterPath outside;
    outside.addRect(rect);
    outside.addPath(path);
    // Inside both the rectangle and a simple path the count is two, which leaves a hole there.
    outside.setFillRule(Qt::OddEvenFill);
    return outside;
}

double paintResolution(const QPainter& painter) {
    const QTransform t = painter.deviceTransform();
    // The root of the determinant is the mean scale by area: 2 across and 8 down give 4. Rotation
    // does not change it, and a collapsed transform falls back to 1.
    const double scale = std::sqrt(std::abs(t.m11() * t.m22() - t.m12() * t.m21()));
    return scale > 0 && std::isfinite(scale) ? scale : 1.0;
}

void drawBlurredPath(QPainter& painter, const BlurredPath& drawing, const QRectF& limit) {
    if (drawing.sigma <= 0 && drawing.clip.isEmpty()) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        if (drawing.strokeWidth) {
            QPen pen(drawing.color, *drawing.strokeWidth);
            pen.setJoinStyle(Qt::RoundJoin);
            pen.setCapStyle(Qt::FlatCap);
            painter.strokePath(ownCopy(drawing.path), pen);
        } else {
            painter.fillPath(ownCopy(drawing.path), drawing.color);
        }
        painter.restore();
        return;
    }
    BlurredRaster::render(drawing, paintResolution(painter), limit).draw(painter);
}

}  // namespace brivon
