#pragma once

#include "NativePicture.h"
#include "NativeRaster.h"

#include <QRectF>
#include <QTransform>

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
        };
        std::vector<Region> regions;
        NativeRaster raster;
        double opacity = 1;
    };
    std::vector<Step> steps;
};

}  // namespace brivon
