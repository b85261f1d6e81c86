/*
 * Works out where a picture recipe lands on the canvas, and draws it into pixels when a caller
 * needs them. Regions go backwards through toCanvas to reach image pixels and forwards to place a
 * plane.
 */
#include "NativePicture.h"

#include <QPainter>

#include <cmath>

namespace brivon {

namespace {

// Lets a quarter turn count although its cosine comes out near 6e-17 instead of 0.
constexpr double tiny = 1e-9;

bool isRectilinear(const QTransform& t) {
    if (t.type() >= QTransform::TxProject) return false;
    const bool straight = std::abs(t.m12()) < tiny && std::abs(t.m21()) < tiny;
    const bool quarter = std::abs(t.m11()) < tiny && std::abs(t.m22()) < tiny;
    return straight || quarter;
}

}  // namespace

std::optional<QRectF> NativePicture::imageRegion(const QRectF& canvasRegion) const {
    if (image.isNull() || !isRectilinear(toCanvas)) return std::nullopt;
    // A scale of zero has no way back to image pixels.
    bool invertible = false;
    const QTransform back = toCanvas.inverted(&invertible);
    if (!invertible) return std::nullopt;
    // At scale 2 without a move, canvas x from 100 to 300 gives image x from 50 to 150.
    return back.mapRect(canvasRegion) & QRectF(image.rect());
}

QPolygonF NativePicture::planeArea(const QRectF& canvasRegion) const {
    const QRectF region = canvasRegion & canvas;
    // mapRect gives the bounding box, which equals the mapped shape only for rectilinear maps;
    // others need the polygon.
    if (isRectilinear(toCanvas)) return QPolygonF(toCanvas.mapRect(canvas) & region);
    return toCanvas.map(QPolygonF(canvas)).intersected(QPolygonF(region));
}

QImage NativePicture::pixels() const {
    QImage out(canvas.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return out;
    if (plane && toCanvas.isIdentity()) {
        out.fill(*plane);
        return out;
    }
    // A new QImage holds undefined pixels, so what the drawing leaves uncovered must be cleared
    // first.
    out.fill(Qt::transparent);
    if (plane) {
        QPainter painter(&out);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(*plane);
        // planeArea is already in canvas pixels, so the painter gets no transform here.
        painter.drawPolygon(planeArea(canvas));
        return out;
    }
    if (image.isNull()) return out;
    if (toCanvas.isIdentity() && image.size() == out.size()) return image.convertToFormat(out.format());
    QPainter painter(&out);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setTransform(toCanvas);
    painter.drawImage(QPointF(0, 0), image);
    return out;
}

NativePicture NativePicture::flattened() const {
    if (plane || (toCanvas.isIdentity() && image.size() == canvas.size().toSize())) return *this;
    return ofImage(pixels());
}

}  // namespace brivon
