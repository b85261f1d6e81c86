#include "LayerMask.h"

#include "DesignSurface.h"
#include "Shape.h"

namespace brivon {

LayerMask::Ptr LayerMask::copyWith(const Changes& changes) const {
    LayerMask next = *this;
    if (changes.vertices) next.vertices = *changes.vertices;
    if (changes.feather) next.feather = *changes.feather;
    if (changes.inverted) next.inverted = *changes.inverted;
    return make(std::move(next));
}

QPainterPath LayerMask::path() const {
    return Shape::make({.kind = ShapeKind::polygon, .vertices = vertices})->path(designSurfaceSize());
}

}  // namespace brivon
