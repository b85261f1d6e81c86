/*
 * Maps a picture through its quad into a box and tells whether a newer painter would draw
 * something different. The matrix comes from the quad, the picture's pixel size and the box.
 */
#include "ReferencePainter.h"

#include "model/Homography.h"
#include "render/QuadRenderer.h"

#include <QPainter>

namespace brivon {

namespace {

// Coordinates are compared one by one because QPointF's own equality is approximate and could miss
// a tiny move.
bool samePhoto(const ReferencePhoto& a, const ReferencePhoto& b) {
    if (a.path != b.path || a.opacity != b.opacity) return false;
    for (std::size_t i = 0; i < a.quad.size(); ++i)
        if (a.quad[i].x() != b.quad[i].x() || a.quad[i].y() != b.quad[i].y()) return false;
    return true;
}

}  // namespace

bool ReferencePainter::paint(QPainter& painter, const QSizeF& box) const {
    if (image_.isNull()) return false;
    const std::optional<Matrix4> matrix = photoToCanvasMatrix(photo_.quad, QSizeF(image_.size()), box);
    if (!matrix) return false;
    painter.save();
    // The clip comes before the transform, while coordinates are still those of the box;
    // afterwards the rectangle would be read in picture pixels.
    painter.setClipRect(QRectF(QPointF(0, 0), box), Qt::IntersectClip);
    painter.setTransform(toQTransform(*matrix), true);
    // Multiplied with the painter's opacity: 0.5 outside and 0.4 on the photo give 0.2.
    painter.setOpacity(painter.opacity() * photo_.opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QPointF(0, 0), image_);
    painter.restore();
    return true;
}

bool ReferencePainter::shouldRepaint(const ReferencePainter& previous) const {
    // The cache key compares image identity without reading pixels.
    return image_.cacheKey() != previous.image_.cacheKey() || !samePhoto(photo_, previous.photo_) ||
           repaintKey_ != previous.repaintKey_;
}

}  // namespace brivon
