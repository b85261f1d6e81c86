/*
 * Removes from finished content what a layer mask hides, by drawing over it with composition modes
 * that change the destination's alpha. A feathered mask is applied as an image from the MaskImages
 * cache, a hard one as a path whose complement is erased.
 */
#include "MaskedSurface.h"

#include "BlurredRaster.h"
#include "model/DesignSurface.h"
#include "model/LayerMask.h"

#include <QPainter>

namespace brivon {

QPainterPath MaskedSurface::clipPath(const LayerMask& mask, const QSizeF& surface) {
    QPainterPath path = mask.path();
    // The outline is in design units and is scaled per axis: on the 1280 × 720 design surface, a
    // box of 640 × 360 halves both. This comes before the inversion, whose rectangle is already in
    // surface units.
    if (surface != designSurfaceSize())
        path = QTransform::fromScale(surface.width() / designWidth, surface.height() / designHeight).map(path);
    if (!mask.inverted) return path;
    return outsideOf(path, QRectF(QPointF(0, 0), surface));
}

void MaskedSurface::apply(QPainter& painter, const LayerMask& mask, const QSizeF& surface, MaskImages& images) {
    if (mask.feather > 0) {
        const MaskImages::Image image = images.get(mask);
        painter.save();
        // DestinationIn multiplies what is already painted by the image's alpha. Inversion needs
        // no step here, as the image was rendered with it; save and restore keep the mode from
        // later drawing.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF(0, 0), surface), *image);
        painter.restore();
        return;
    }
    keepOnly(painter, clipPath(mask, surface), surface);
}

void MaskedSurface::keepOnly(QPainter& painter, const QPainterPath& keep, const QSizeF& surface) {
    // Clearing the complement rather than clipping keeps the edge anti-aliased.
    const QPainterPath outside = outsideOf(keep, QRectF(QPointF(0, 0), surface).adjusted(-1, -1, 1, 1));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // DestinationOut removes content by the source's alpha, so black serves only as an opaque
    // colour. The complement reaches one unit past the box so that its own anti-aliased outer edge
    // does not leave a faint rim.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.fillPath(outside, Qt::black);
    painter.restore();
}

}  // namespace brivon
