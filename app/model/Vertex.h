#pragma once

#include <QPointF>

#include <optional>

namespace brivon {

// One outline point with optional Bézier handles. Handles are offsets from `p`, so moving a
// vertex moves its control points with it.
struct Vertex {
    QPointF p;
    // The curve arriving here has its second control point at p + inHandle.
    std::optional<QPointF> inHandle;
    // The curve leaving here has its first control point at p + outHandle.
    std::optional<QPointF> outHandle;

    bool hasHandles() const { return inHandle.has_value() || outHandle.has_value(); }

    // clearHandles drops both handles, whatever else is given; a point or handle that is not
    // finite leaves the one it would replace.
    struct Changes {
        std::optional<QPointF> p;
        std::optional<QPointF> inHandle;
        std::optional<QPointF> outHandle;
        bool clearHandles = false;
    };
    Vertex copyWith(const Changes& changes) const;
};

}  // namespace brivon
