#pragma once

#include <QPointF>
#include <QSizeF>

namespace brivon {

// A layer's content is laid out on this surface of design units, then mapped onto its shape.
inline constexpr double designWidth = 1280;
inline constexpr double designHeight = 720;

inline QSizeF designSurfaceSize() {
    return {designWidth, designHeight};
}

inline QPointF designSurfaceCenter() {
    return {designWidth / 2, designHeight / 2};
}

}  // namespace brivon
