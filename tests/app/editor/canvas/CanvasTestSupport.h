#pragma once

#include "../EditorTestSupport.h"

#include "editor/canvas/CanvasGeometry.h"
#include "model/LayerGroup.h"

#include <QMatrix4x4>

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

}  // namespace brivon::testing
