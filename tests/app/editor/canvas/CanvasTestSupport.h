#pragma once

#include "../EditorTestSupport.h"

#include "editor/canvas/CanvasGeometry.h"
#include "model/LayerGroup.h"

#include <QImage>
#include <QMatrix4x4>
#include <QPainter>

#include <cstdlib>

namespace brivon::testing {

// A view matrix that zooms about the view's top-left corner and then moves by (dx, dy).
inline QMatrix4x4 viewOf(double zoom, double dx = 0, double dy = 0) {
    QMatrix4x4 m;
    m.translate(static_cast<float>(dx), static_cast<float>(dy));
    m.scale(static_cast<float>(zoom));
    return m;
}

// A 960 × 540 canvas showing a 16:9 output, at a zoom.
inline CanvasGeometry canvasAt(double zoom, double dx = 0, double dy = 0) {
    return CanvasGeometry(QSizeF(960, 540), 16.0 / 9.0, viewOf(zoom, dx, dy));
}

inline QuadMappingPtr layerWith(const QString& id, ShapePtr shape, QuadMapping::Changes changes = {}) {
    return colourLayer(id, QStringLiteral("out-1"), std::move(shape))->copyWith(changes);
}

inline ShapePtr rect(double left, double top, double right, double bottom) {
    return Shape::quad({QPointF(left, top), QPointF(right, top), QPointF(right, bottom), QPointF(left, bottom)});
}

inline constexpr QRgb red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF, white = 0xFFFFFFFF;

// Each channel within the tolerance; alpha is not compared.
inline bool sameColour(QRgb a, QRgb b, int tolerance = 30) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Four quadrants: red top-left, green top-right, blue bottom-right, white bottom-left.
inline QImage quadrants(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 2, QColor::fromRgba(red));
    painter.fillRect(width / 2, 0, width - width / 2, height / 2, QColor::fromRgba(green));
    painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, QColor::fromRgba(blue));
    painter.fillRect(0, height / 2, width / 2, height - height / 2, QColor::fromRgba(white));
    return image;
}

}  // namespace brivon::testing
