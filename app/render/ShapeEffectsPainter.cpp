/*
 * Draws a layer's shadow, glow, bevel and stroke as a list of coloured, optionally blurred paths.
 * One function builds that list for the side below or above the content, and both direct painting
 * and prepared painting use it. Preparing renders the costly steps to rasters and keeps the latest
 * result until an input changes. The reach calculation mirrors the same widths and blurs, so a
 * change to a step's geometry must be made there too.
 */
#include "ShapeEffectsPainter.h"

#include "FiniteEffects.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace brivon {

namespace {

QPainterPath moved(const QPainterPath& path, const QPointF& offset) {
    return offset.isNull() ? path : path.translated(offset);
}

void drawSteps(QPainter& painter, const std::vector<BlurredPath>& steps, const QRectF& limit) {
    for (const BlurredPath& step : steps) drawBlurredPath(painter, step, limit);
}

}  // namespace

// Two effects match when both are absent or both are present with exactly equal values; there is
// no tolerance, so the smallest change counts.
bool sameEffects(const LayerEffects& a, const LayerEffects& b) {
    const auto same = [](const auto& x, const auto& y, auto equal) {
        return x.has_value() == y.has_value() && (!x || equal(*x, *y));
    };
    return same(a.stroke, b.stroke,
                [](const StrokeEffect& x, const StrokeEffect& y) { return x.width == y.width && x.argb == y.argb; }) &&
           same(a.shadow, b.shadow,
                [](const ShadowEffect& x, const ShadowEffect& y) {
                    return x.offset == y.offset && x.blur == y.blur && x.argb == y.argb;
                }) &&
           same(a.glow, b.glow,
                [](const GlowEffect& x, const GlowEffect& y) { return x.radius == y.radius && x.argb == y.argb; }) &&
           same(a.bevel, b.bevel, [](const BevelEffect& x, const BevelEffect& y) {
               return x.depth == y.depth && x.highlight == y.highlight && x.shadow == y.shadow;
           });
}

// Lengths in the effects are multiplied by `s` to become drawing-area pixels, and non-finite
// values are dealt with first. The order of the list is the order of painting: shadow then glow
// below, bevel then stroke above.
std::vector<BlurredPath> ShapeEffectsPainter::stepsOf(const QPainterPath& path, const LayerEffects& given, double s,
                                                      bool above) {
    const LayerEffects effects = finiteEffects(given);
    std::vector<BlurredPath> steps;
    if (!above) {
        // Sigma is half the scaled blur: a blur of 8 at scale 0.5 gives 2. A blur of zero or less
        // leaves a hard-edged shadow.
        if (const auto& shadow = effects.shadow)
            steps.push_back({.path = moved(path, shadow->offset * s),
                             .color = QColor::fromRgba(shadow->argb),
                             .sigma = shadow->blur > 0 ? shadow->blur * s / 2 : 0});
        if (const auto& glow = effects.glow) {
            const double r = glow->radius * s;
            if (r > 0) {
                // The glow is a blurred band along the outline plus a blurred fill of the shape. A
                // radius of 20 at scale 0.5 gives a band 10 wide and a sigma of 5 for both.
                steps.push_back(
                    {.path = path, .color = QColor::fromRgba(glow->argb), .strokeWidth = r, .sigma = r / 2});
                steps.push_back({.path = path, .color = QColor::fromRgba(glow->argb), .sigma = r / 2});
            }
        }
        return steps;
    }
    if (const auto& bevel = effects.bevel) {
        const double d = bevel->depth * s;
        if (d > 0) {
            // Each bevel band is twice the depth wide and follows the outline moved diagonally by
            // the depth, up and left for the highlight, down and right for the shadow. The unmoved
            // outline is the clip, so the bevel does not spill out of the shape.
            steps.push_back({.path = moved(path, QPointF(-d, -d)),
                             .color = QColor::fromRgba(bevel->highlight),
                             .strokeWidth = 2 * d,
                             .sigma = d / 2,
                             .clip = path});
            steps.push_back({.path = moved(path, QPointF(d, d)),
                             .color = QColor::fromRgba(bevel->shadow),
                             .strokeWidth = 2 * d,
                             .sigma = d / 2,
                             .clip = path});
        }
    }
    if (const auto& stroke = effects.stroke) {
        // Comes last so that the line lies over the bevel. It is centred on the outline, half of
        // its width falling outside.
        if (stroke->width > 0)
            steps.push_back({.path = path, .color = QColor::fromRgba(stroke->argb), .strokeWidth = stroke->width * s});
    }
    return steps;
}

void ShapeEffectsPainter::paintBelow(QPainter& painter, const QPainterPath& path, const LayerEffects& effects,
                                     double scale, const QRectF& limit) {
    drawSteps(painter, stepsOf(path, effects, scale, false), limit);
}

void ShapeEffectsPainter::paintAbove(QPainter& painter, const QPainterPath& path, const LayerEffects& effects,
                                     double scale, const QRectF& limit) {
    drawSteps(painter, stepsOf(path, effects, scale, true), limit);
}

// Keeps one result, and `above` is among the compared inputs, so alternating sides on one painter
// would render anew each time. The result is shared and constant: a drawing that still holds an
// older one keeps it intact after a replacement.
std::shared_ptr<const ShapeEffectsPainter::Prepared> ShapeEffectsPainter::prepare(const QPainterPath& path,
                                                                                  const LayerEffects& effects,
                                                                                  double scale, bool above,
                                                                                  double resolution,
                                                                                  const QRectF& limit) {
    const bool same = kept_ && kept_->path == path && sameEffects(kept_->effects, effects) && kept_->scale == scale &&
                      kept_->above == above && kept_->resolution == resolution && kept_->prepared->limit == limit;
    if (!same) {
        auto prepared = std::make_shared<Prepared>();
        prepared->limit = limit;
        for (BlurredPath& step : stepsOf(path, effects, scale, above)) {
            BlurredRaster raster;
            // Only blurred or clipped steps need a raster; a plain one stays a path and its raster
            // stays empty. This has to happen before the step is moved into the list.
            if (step.sigma > 0 || !step.clip.isEmpty()) raster = BlurredRaster::render(step, resolution, limit);
            prepared->steps.emplace_back(std::move(step), std::move(raster));
        }
        kept_ = Kept{.path = path,
                     .effects = effects,
                     .scale = scale,
                     .above = above,
                     .resolution = resolution,
                     .prepared = std::move(prepared)};
    }
    return kept_->prepared;
}

void ShapeEffectsPainter::Prepared::draw(QPainter& painter) const {
    for (const auto& [step, raster] : steps) {
        // The same test as in prepare, and the two must agree, or an empty raster would be drawn
        // in place of the path.
        if (step.sigma > 0 || !step.clip.isEmpty())
            raster.draw(painter);
        else
            drawBlurredPath(painter, step, limit);
    }
}

// Grows the bounds by the farthest any effect extends on each side, taking the largest rather than
// the sum because each effect starts from the same outline. The bevel is left out since it is
// clipped to the shape.
QRectF ShapeEffectsPainter::reach(const QRectF& bounds, const LayerEffects& given, double s) {
    const LayerEffects effects = finiteEffects(given);
    double left = 0, top = 0, right = 0, bottom = 0;
    const auto grow = [&](double l, double t, double r, double b) {
        left = std::max(left, l);
        top = std::max(top, t);
        right = std::max(right, r);
        bottom = std::max(bottom, b);
    };
    if (const auto& shadow = effects.shadow) {
        // Three sigmas cover practically all of a Gaussian blur. With blur 8, offset (10, 0) and
        // scale 1 this is 12, so the shadow needs 2 on the left, 22 on the right and 12 above and
        // below. A side that comes out negative counts as 0.
        const double blur = 3 * std::max(shadow->blur, 0.0) * s / 2;
        const QPointF o = shadow->offset * s;
        grow(blur - o.x(), blur - o.y(), blur + o.x(), blur + o.y());
    }
    if (const auto& glow = effects.glow) {
        const double r = std::max(glow->radius, 0.0) * s;
        // Half the band's width, r / 2, plus three sigmas of r / 2 makes 2r.
        grow(2 * r, 2 * r, 2 * r, 2 * r);
    }
    if (const auto& stroke = effects.stroke) {
        const double w = std::max(stroke->width, 0.0) * s / 2;
        grow(w, w, w, w);
    }
    return bounds.adjusted(-left - 1, -top - 1, right + 1, bottom + 1);
}

}  // namespace brivon
