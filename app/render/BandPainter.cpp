/*
 * Splits one drawing over the global thread pool by letting every band repeat the whole drawing
 * into its own rows of the caller's image. The painter is first checked for a raster image and for
 * state that a second painter can take over; when a check fails, the drawing runs once on the
 * caller's painter. Otherwise the call blocks until the last band is done, so what the bands
 * capture by reference outlives them.
 */
#include "BandPainter.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>

namespace brivon {

namespace {

QImage* rasterImageOf(QPainter& painter) {
    QPaintDevice* device = painter.device();
    if (!device || device->devType() != QInternal::Image) return nullptr;
    if (!painter.paintEngine() || painter.paintEngine()->type() != QPaintEngine::Raster) return nullptr;
    auto* image = static_cast<QImage*>(device);
    // Pixels shared with another image must not be written behind its back.
    if (!image->isDetached() || image->devicePixelRatio() != 1 || image->depth() != 32) return nullptr;
    return image;
}

}  // namespace

void BandPainter::draw(QPainter& painter, const Draw& draw) {
    BandPainter::draw(painter, draw, {}, {});
}

void BandPainter::draw(QPainter& painter, const Draw& draw, const Rows& before, const Rows& after) {
    QImage* image = rasterImageOf(painter);
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
    const QTransform device = painter.deviceTransform();
    QRect area = image ? image->rect() : QRect();
    bool plainClip = true;
    if (image && painter.hasClipping()) {
        const QRegion clip = painter.clipRegion();
        plainClip = clip.rectCount() <= 1;
        // The clip region is in the painter's logical coordinates, while bands are cut in device
        // pixels.
        area &= device.mapRect(clip.boundingRect());
    }
    if (!image || threads < 2 || device.type() > QTransform::TxScale || !plainClip ||
        static_cast<long long>(area.width()) * area.height() < leastPixels ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
        const QPaintDevice* device = painter.device();
        const int rows = device && device->devType() == QInternal::Image ? static_cast<const QImage*>(device)->height() : 0;
        if (before && rows > 0) before(0, rows);
        draw(painter);
        if (after && rows > 0) after(0, rows);
        return;
    }

    // More bands than threads, so that busy bands do not hold the others back.
    const int count = std::clamp(area.height() / 32, 1, 2 * threads);
    std::vector<QRect> bands;
    for (int i = 0; i < count; ++i) {
        // With 1080 rows and 8 threads, 1080 / 32 = 33 is capped at 16 bands: the first takes rows
        // 0 to 66, the second 67 to 134. Each top repeats the formula of the previous bottom, so
        // rounding leaves no gap and no overlap.
        const int top = area.top() + area.height() * i / count;
        const int bottom = area.top() + area.height() * (i + 1) / count;
        if (bottom > top) bands.emplace_back(area.left(), top, area.width(), bottom - top);
    }
    uchar* pixels = image->bits();
    const qsizetype stride = image->bytesPerLine();
    const QImage::Format format = image->format();
    const int width = image->width();
    const QPainter::RenderHints hints = painter.renderHints();
    const double opacity = painter.opacity();
    QtConcurrent::blockingMap(bands, [&](const QRect& band) {
        if (before) before(band.top(), band.bottom() + 1);
        {
            // Wraps the band's rows without copying them. The inner scope ends the painter before
            // `after` touches the same rows.
            QImage rows(pixels + band.top() * stride, width, band.height(), stride, format);
            QPainter p(&rows);
            p.setRenderHints(hints);
            // Set before the transform, because this rectangle is in pixels of the band's image,
            // whose row 0 is band.top().
            p.setClipRect(band.translated(0, -band.top()));
            p.setTransform(device * QTransform::fromTranslate(0, -band.top()));
            p.setOpacity(opacity);
            draw(p);
        }
        if (after) after(band.top(), band.bottom() + 1);
    });
}

QPainterPath ownCopy(const QPainterPath& path) {
    QPainterPath copy;
    // Plain assignment would share the data; addPath fills a separate path but does not bring the
    // fill rule along.
    copy.addPath(path);
    copy.setFillRule(path.fillRule());
    return copy;
}

}  // namespace brivon
