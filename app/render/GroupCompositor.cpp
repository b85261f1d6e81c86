/*
 * Draws a group into a transparent offscreen layer and puts the layer down once, so that opacity
 * applies to the group as a whole. composite sizes the layer with deviceRect, tries the OpenGL
 * path when the painter's engine is OpenGL, and falls back to an image when that returns false.
 */
#include "GroupCompositor.h"

#include "ImageFilters.h"

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

#include <cmath>

namespace brivon {

QRect GroupCompositor::deviceRect(const QPainter& painter, const QRectF& bounds) {
    const QTransform device = painter.deviceTransform();
    const QPaintDevice* target = painter.device();
    const double ratio = target->devicePixelRatioF();
    QRectF area = device.mapRect(bounds);
    if (painter.hasClipping()) area = area.intersected(device.mapRect(painter.clipBoundingRect()));
    const QRectF whole(0, 0, std::ceil(target->width() * ratio), std::ceil(target->height() * ratio));
    area = area.intersected(whole);
    // isEmpty does not catch a NaN size, because comparisons with NaN are false; the finite checks
    // do.
    if (area.isEmpty() || !std::isfinite(area.width()) || !std::isfinite(area.height())) return {};
    // Rounds outward to whole pixels, so 10.2 to 20.5 becomes 10 to 21, then keeps the result
    // inside the device.
    return area.toAlignedRect().intersected(whole.toAlignedRect());
}

void GroupCompositor::composite(QPainter& painter, const QRectF& bounds, double opacity, bool lumaKey,
                                const Draw& draw) {
    // Written as a negation so that a NaN opacity also draws nothing.
    if (!(opacity > 0)) return;
    const QTransform device = painter.deviceTransform();
    // Only plain scales and moves map a layer back pixel for pixel; anything else draws as is.
    if (device.type() > QTransform::TxScale) {
        painter.save();
        painter.setOpacity(painter.opacity() * opacity);
        draw(painter);
        painter.restore();
        return;
    }
    const QRect rect = deviceRect(painter, bounds);
    if (rect.isEmpty()) return;
    const QPaintEngine* engine = painter.paintEngine();
    if (engine && (engine->type() == QPaintEngine::OpenGL2 || engine->type() == QPaintEngine::OpenGL) &&
        compositeWithOpenGl(painter, rect, opacity, lumaKey, draw))
        return;

    QImage layer(rect.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is cleared before anything blends onto it.
    layer.fill(Qt::transparent);
    {
        QPainter group(&layer);
        group.setRenderHints(painter.renderHints());
        // Shifts device coordinates so that the rectangle's corner falls on the layer's pixel (0,
        // 0).
        group.setTransform(device * QTransform::fromTranslate(-rect.x(), -rect.y()));
        draw(group);
    }
    if (lumaKey) applyColorMatrix(layer, lumaKeyMatrix());
    const double ratio = painter.device()->devicePixelRatioF();
    layer.setDevicePixelRatio(ratio);
    painter.save();
    // With the world transform reset, positions are in device-independent units: at ratio 2, pixel
    // x 300 is drawn at 150, and the layer's own ratio keeps its pixels one to one.
    painter.setWorldTransform(QTransform());
    painter.setOpacity(painter.opacity() * opacity);
    painter.drawImage(QPointF(rect.x() / ratio, rect.y() / ratio), layer);
    painter.restore();
}

}  // namespace brivon
