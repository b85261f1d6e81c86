/*
 * Stores the canvas view matrix, signals each replacement and derives the zoom.
 */
#include "CanvasTransform.h"

#include <cmath>

namespace brivon {

const state::Provider<std::shared_ptr<CanvasTransform>> canvasTransformProvider{
    "canvasTransform", [](state::Ref&) { return std::make_shared<CanvasTransform>(); }};

void CanvasTransform::setMatrix(const QMatrix4x4& matrix) {
    matrix_ = matrix;
    emit changed();
}

double canvasZoomOf(const QMatrix4x4& matrix) {
    // With 3 and 4 in the first column the zoom is 5; rotation leaves it unchanged.
    return std::hypot(static_cast<double>(matrix(0, 0)), static_cast<double>(matrix(1, 0)));
}

}  // namespace brivon
