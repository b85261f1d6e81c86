#pragma once

#include <QPainterPath>

#include <functional>

class QPainter;

namespace brivon {

// Spreads a drawing of a large raster image over the worker threads: each thread draws the
// whole drawing with a painter of its own, clipped to one band of rows of the same pixels.
// The drawing must be safe to run on several threads at once (it only reads what it draws).
class BandPainter {
public:
    using Draw = std::function<void(QPainter&)>;
    // Work on whole rows [top, bottom) of the image painted on, beside a band's drawing.
    using Rows = std::function<void(int top, int bottom)>;

    // Images smaller than this many pixels are drawn in one piece.
    static constexpr long long leastPixels = 512 * 512;

    // Draws in bands when the painter paints an unshared image with the raster engine through a
    // plain scale-and-move transform, else once on the painter itself.
    static void draw(QPainter& painter, const Draw& draw);
    // The same with pixel work on each band's rows on its thread: `before` ahead of its drawing
    // (such as clearing them), `after` once it is drawn (such as keying them). The bands cover the
    // rows of the painter's clip; drawn in one piece, each runs once over every row of the image.
    // Neither runs when the painter paints no image.
    static void draw(QPainter& painter, const Draw& draw, const Rows& before, const Rows& after);
};

// A path with data of its own. QPainterPath fills caches inside its shared data as it is drawn,
// so threads drawing the same path at once each draw their own copy.
QPainterPath ownCopy(const QPainterPath& path);

}  // namespace brivon
