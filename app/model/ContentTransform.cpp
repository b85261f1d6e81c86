/*
 * Places points of the design surface by scaling and turning them about its centre, then moving
 * them by the offset.
 */
#include "ContentTransform.h"

#include "DesignSurface.h"
#include "Finite.h"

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
    // The offset comes after the turn, so scale and rotation do not affect it: an x offset of 0.5
    // moves the centre from 640 to 1280 at any angle.
    return c + QPointF(offset.x() * designWidth, offset.y() * designHeight) + turned;
}

ContentTransform ContentTransform::copyWith(const Changes& changes) const {
    ContentTransform next = *this;
    // The point goes through finiteOr() too, so a bad offset cannot reach map() from here.
    next.offset = finiteOr(changes.offset, offset);
    next.scale = finiteOr(changes.scale, scale);
    next.rotation = finiteOr(changes.rotation, rotation);
    return next;
}

}  // namespace brivon
