#include "ContentTransform.h"

#include "DesignSurface.h"

#include <cmath>
#include <numbers>

namespace brivon {

QPointF ContentTransform::map(const QPointF& point) const {
    const QPointF c = designSurfaceCenter();
    const QPointF scaled = (point - c) * scale;
    const double radians = rotation * std::numbers::pi / 180;
    // With y pointing down, this turn is clockwise on screen.
    const QPointF turned(scaled.x() * std::cos(radians) - scaled.y() * std::sin(radians),
                         scaled.x() * std::sin(radians) + scaled.y() * std::cos(radians));
    return c + QPointF(offset.x() * designWidth, offset.y() * designHeight) + turned;
}

ContentTransform ContentTransform::copyWith(const Changes& changes) const {
    ContentTransform next = *this;
    if (changes.offset) next.offset = *changes.offset;
    if (changes.scale) next.scale = *changes.scale;
    if (changes.rotation) next.rotation = *changes.rotation;
    return next;
}

}  // namespace brivon
