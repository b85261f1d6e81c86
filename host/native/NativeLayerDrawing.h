#pragma once

#include "NativePicture.h"
#include "NativeRaster.h"

#include <QPolygonF>
#include <QRectF>
#include <QTransform>

#include <optional>
#include <vector>

namespace brivon {

// One layer's drawing in a frame of the host compositor, bottom to top: canvas pictures mapped
// region by region onto the output, or rasters already in output pixels. Drawing it only reads,
// so the bands of one frame draw it on several threads at once.
struct NativeLayerDrawing {
    struct Step {
        NativePicture picture;
        // Canvas regions, their maps onto the output and the output pixels they reach; none for a
        // raster step.
        struct Region {
            QRectF canvas;
            QTransform map;
            QRectF reach;
            // The part of `canvas` drawn when not all of it: a triangle of a mesh cell.
            QPolygonF shape;
        };
        std::vector<Region> regions;
        NativeRaster raster;
        double opacity = 1;
        // Regions drawn in place of what lies under them within their cover, as the overlapping
        // cells of a mesh are drawn apart; else over it.
        bool replace = false;
    };
    std::vector<Step> steps;

    // A layer drawn apart first (keyed, or faded as a whole) whose picture is drawn anew this
    // frame, in the frame's own bands: each band's rows of it right before that band is drawn,
    // while they are still in the cache. `pixels` are those of the picture a raster step shows
    // at `at`, written only by the band whose rows they are.
    struct Group {
        uchar* pixels = nullptr;
        qsizetype stride = 0;
        QSize size;
        QPoint at;
        std::vector<Step> steps;
        bool lumaKey = false;
    };
    std::optional<Group> group;
};

}  // namespace brivon
