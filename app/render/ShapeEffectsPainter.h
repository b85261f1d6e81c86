#pragma once

#include "BlurredRaster.h"

#include "model/LayerEffects.h"

#include <QPainterPath>
#include <QRectF>

#include <memory>
#include <vector>

class QPainter;

namespace brivon {

// Draws a layer's stroke, shadow, glow and bevel around its outline (drawing-area pixels): the
// below pass (shadow, glow) goes under the placed content, the above pass (bevel, stroke) over
// it. Lengths are pixels of a 1080-pixel-high output times the scale.
//
// An instance keeps its blurred pictures and repaints them only when it is given another path,
// other effects, scale, pass or resolution.
class ShapeEffectsPainter {
public:
    // One pass ready to draw: its drawings and the pictures of the blurred ones. Drawing it
    // changes nothing, so several threads may draw it at once.
    struct Prepared {
        std::vector<std::pair<BlurredPath, BlurredRaster>> steps;
        QRectF limit;
        void draw(QPainter& painter) const;
    };

    // The pass for a painter of `resolution` device pixels per unit; the same object while
    // nothing changes. `limit`: the drawing area; nothing beyond it is rasterised.
    std::shared_ptr<const Prepared> prepare(const QPainterPath& path, const LayerEffects& effects, double scale,
                                            bool above, double resolution, const QRectF& limit);

    // Without keeping anything.
    static void paintBelow(QPainter& painter, const QPainterPath& path, const LayerEffects& effects, double scale,
                           const QRectF& limit);
    static void paintAbove(QPainter& painter, const QPainterPath& path, const LayerEffects& effects, double scale,
                           const QRectF& limit);

    // The extent of everything the effects may draw around an outline of those bounds.
    static QRectF reach(const QRectF& outlineBounds, const LayerEffects& effects, double scale);

    // The drawings of one pass, in order.
    static std::vector<BlurredPath> stepsOf(const QPainterPath& path, const LayerEffects& effects, double scale,
                                            bool above);

private:
    struct Kept {
        QPainterPath path;
        LayerEffects effects;
        double scale = 0;
        bool above = false;
        double resolution = 0;
        std::shared_ptr<const Prepared> prepared;
    };
    std::optional<Kept> kept_;
};

bool sameEffects(const LayerEffects& a, const LayerEffects& b);

}  // namespace brivon
