#pragma once

#include "Finite.h"

#include <QPointF>
#include <QString>

#include <algorithm>
#include <array>

namespace brivon {

// An output's calibration photo: where the output's top-left, top-right, bottom-right and
// bottom-left corners lie in the photo, normalised to it (y down).
struct ReferencePhoto {
    // Relative to the media root.
    QString path;
    double opacity = 0.5;
    std::array<QPointF, 4> quad{QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)};

    // Path and opacity stay; a quad with a point that is not finite leaves the photo as it is.
    ReferencePhoto copyWith(const std::array<QPointF, 4>& newQuad) const {
        const bool finite = std::all_of(newQuad.begin(), newQuad.end(), [](const QPointF& p) { return isFinite(p); });
        return {path, opacity, finite ? newQuad : quad};
    }
};

}  // namespace brivon
