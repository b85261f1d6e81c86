/*
 * Converts points between a layer's content surface and an output's normalised coordinates, in
 * both directions. forMapping chooses the route once, a homography or a cover fit, and stores just
 * that one. Both conversions test warp_ first and read fit_ otherwise, so an instance must hold
 * one of the two. Their results pass through the same finiteness check, which turns infinities and
 * NaN into nullopt.
 */
#include "SurfaceMap.h"

#include "model/DesignSurface.h"
#include "model/QuadMapping.h"

#include <algorithm>
#include <cmath>

namespace brivon {

namespace {

std::optional<QPointF> finite(const QPointF& point) {
    if (!isFinite(point)) return std::nullopt;
    return point;
}

}  // namespace

std::optional<SurfaceMap> SurfaceMap::forMapping(const QuadMapping& mapping, const QSizeF& resolution) {
    const Shape& shape = *mapping.shape;
    if (usesHomography(shape.kind) && shape.vertices.size() == 4) {
        const std::optional<Homography> forward = unitSquareToQuad(*quadOf(shape.points()));
        if (!forward) return std::nullopt;
        return SurfaceMap(Warp{*forward, invertHomography(*forward)});
    }
    const QRectF bounds = shape.bounds();
    const double outputW = resolution.width();
    const double outputH = resolution.height();
    const double w = bounds.width() * outputW;
    const double h = bounds.height() * outputH;
    // The larger ratio makes the design surface cover the bounds, and what overhangs is split
    // evenly by the origin. For bounds of 640 × 720 pixels at the left edge, s = max(0.5, 1) = 1,
    // the width is 1280 and originX is -320.
    const double s = std::max(w / designWidth, h / designHeight);
    const Fit fit{.originX = bounds.left() * outputW + (w - designWidth * s) / 2,
                  .originY = bounds.top() * outputH + (h - designHeight * s) / 2,
                  .width = designWidth * s,
                  .height = designHeight * s,
                  .resolution = resolution};
    // Bounds without area, an empty output or overflowing numbers: nothing to draw into.
    const bool usable = std::isfinite(fit.originX) && std::isfinite(fit.originY) && std::isfinite(fit.width) &&
                        std::isfinite(fit.height) && fit.width > 0 && fit.height > 0 && outputW > 0 && outputH > 0;
    if (!usable) return std::nullopt;
    return SurfaceMap(fit);
}

std::optional<QPointF> SurfaceMap::toOutput(const QPointF& u) const {
    if (warp_) return finite(applyHomography(warp_->forward, u));
    // Fit lengths are output pixels, hence the division by the resolution.
    return finite(QPointF((fit_->originX + u.x() * fit_->width) / fit_->resolution.width(),
                          (fit_->originY + u.y() * fit_->height) / fit_->resolution.height()));
}

std::optional<QPointF> SurfaceMap::toSurface(const QPointF& p) const {
    if (warp_) return finite(warp_->inverse ? applyHomography(*warp_->inverse, p) : p);
    return finite(QPointF((p.x() * fit_->resolution.width() - fit_->originX) / fit_->width,
                          (p.y() * fit_->resolution.height() - fit_->originY) / fit_->height));
}

}  // namespace brivon
