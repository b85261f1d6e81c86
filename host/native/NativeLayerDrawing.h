#pragma once

#include "NativePicture.h"
#include "NativeRaster.h"

#include <QRectF>
#include <QTransform>

#include <utility>
#include <vector>

namespace brivon {

// One layer's drawing in a frame of the host compositor, bottom to top: canvas pictures mapped
// region by region onto the output, or rasters already in output pixels. Drawing it only reads,
// so the bands of one frame draw it on several threads at once.
struct NativeLayerDrawing {
    struct Step {
        NativePicture picture;
        // Canvas regions and their maps onto the output; none for a raster step.
        std::vector<std::pair<QRectF, QTransform>> regions;
        NativeRaster raster;
        double opacity = 1;
    };
    std::vector<Step> steps;
};

}  // namespace brivon
