#pragma once

#include <QPointF>

#include <optional>

namespace brivon {

// Where a layer's content sits on its 1280 × 720 design surface: an offset in fractions of the
// surface (x of its width, y of its height, y down), then scale and rotation about its centre.
struct ContentTransform {
    QPointF offset{0, 0};
    double scale = 1.0;
    // Degrees, clockwise on screen.
    double rotation = 0;

    // Exactly the identity: -0.0 counts as 0, 360 degrees or a scale of 1.0000001 does not.
    bool isIdentity() const { return offset.x() == 0 && offset.y() == 0 && scale == 1 && rotation == 0; }

    // A point of the design surface, in design units, as the content places it.
    QPointF map(const QPointF& point) const;

    // A number that is not finite keeps the old value.
    struct Changes {
        std::optional<QPointF> offset;
        std::optional<double> scale;
        std::optional<double> rotation;
    };
    ContentTransform copyWith(const Changes& changes) const;
};

}  // namespace brivon
