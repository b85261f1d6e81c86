/*
 * Makes edited copies of a layer's mask and turns its vertices into a path by way of a temporary
 * polygon Shape.
 */
#include "LayerMask.h"

#include "DesignSurface.h"
#include "Finite.h"
#include "Shape.h"

namespace brivon {

LayerMask::Ptr LayerMask::copyWith(const Changes& changes) const {
    LayerMask next = *this;
    // The new list replaces the old one whole.
    if (changes.vertices) next.vertices = *changes.vertices;
    next.feather = finiteOr(changes.feather, feather);
    if (changes.inverted) next.inverted = *changes.inverted;
    return make(std::move(next));
}

QPainterPath LayerMask::path() const {
    return Shape::make({.kind = ShapeKind::polygon, .vertices = vertices})->path(designSurfaceSize());
}

}  // namespace brivon
