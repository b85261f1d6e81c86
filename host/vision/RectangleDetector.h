#pragma once

#include <QImage>
#include <QPointF>

#include <array>
#include <vector>

namespace brivon::host {

// Finds the rectangular outlines of a picture, such as a screen, a panel or a sheet on a wall,
// also when seen at an angle: closed edge outlines that simplify to a convex four-cornered
// polygon, large enough, not too thin, with corners near right angles, and whose sides lie on
// the picture's edges. Holds no state; calls may run at the same time.
class RectangleDetector {
public:
    // Corners top-left, top-right, bottom-right, bottom-left as the picture is shown, each
    // normalised to it: x from 0 (left) to 1 (right), y from 0 (top) to 1 (bottom).
    using Quad = std::array<QPointF, 4>;

    struct Settings {
        int maxResults = 8;
        // Share of the outline that lies on edge pixels.
        double minConfidence = 0.5;
        // Shorter side over longer side.
        double minAspect = 0.2;
        // Shortest side over the picture's smaller dimension.
        double minSize = 0.1;
        // Largest deviation of a corner from 90 degrees.
        double quadratureTolerance = 30;
    };

    // Largest bounding box first; outlines of equal box area keep the order they were found in.
    static std::vector<Quad> detect(const QImage& picture, const Settings& settings);
    static std::vector<Quad> detect(const QImage& picture) { return detect(picture, Settings{}); }
};

}  // namespace brivon::host
