#pragma once

#include "model/Homography.h"

#include <QPointF>
#include <QSizeF>

#include <optional>

namespace brivon {

struct QuadMapping;

// Ties one layer's content surface (unit coordinates across its 1280 × 720 design surface) to
// one output (normalised coordinates). Built on demand, never cached.
class SurfaceMap {
public:
    // Quads and ellipses of four vertices go through their homography; every other shape gets the
    // design surface cover-fitted, centred, into its bounds, as the renderer draws it. None when
    // the layer cannot be drawn: a degenerate quad, bounds without area, an empty resolution.
    static std::optional<SurfaceMap> forMapping(const QuadMapping& mapping, const QSizeF& resolution);

    // None when the point has no finite image (it lies on the vanishing line of a warped quad).
    std::optional<QPointF> toOutput(const QPointF& surfacePoint) const;
    // A quad whose homography has no inverse answers the point itself.
    std::optional<QPointF> toSurface(const QPointF& outputPoint) const;

private:
    struct Fit {
        double originX, originY, width, height;
        QSizeF resolution;
    };
    struct Warp {
        Homography forward;
        std::optional<Homography> inverse;
    };

    explicit SurfaceMap(Warp warp) : warp_(std::move(warp)) {}
    explicit SurfaceMap(Fit fit) : fit_(fit) {}

    std::optional<Warp> warp_;
    std::optional<Fit> fit_;
};

}  // namespace brivon
