#pragma once

#include "NativeEffects.h"
#include "NativeMask.h"
#include "NativePicture.h"
#include "NativeRaster.h"
#include "NativeVertex.h"

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QRgb>
#include <QTransform>
#include <QSize>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace brivon {

// What a layer's masks, outline and effects gave in the host compositor's last frame, with the
// inputs they were made from: a layer that keeps its geometry and effects reuses them.
struct NativeLayerMemo {
    std::optional<NativeMask> mask;
    std::optional<QImage> maskImage;

    std::vector<NativeVertex> fillVertices;
    QSize fillSpace;
    std::optional<NativeRaster> fillMask;
    std::optional<quint32> fillArgb;
    NativeRaster fillColour;

    bool hasEffects = false;
    bool effectsEllipse = false;
    std::vector<NativeVertex> effectsVertices;
    NativeEffects effects;
    QSize effectsSpace;
    std::vector<NativeRaster> below;
    std::vector<NativeRaster> above;

    // The masked picture of a source that stays the same, and what it was made of.
    qint64 maskedImage = 0;
    std::optional<QRgb> maskedPlane;
    QTransform maskedPlacement;
    bool maskedEllipse = false;
    std::optional<NativePicture> masked;

    // What one step of a layer's drawing was made of: its pictures by identity (cache keys,
    // which change whenever pixels are written), its placement and its opacity.
    struct StepSource {
        qint64 image = 0;
        std::optional<QRgb> plane;
        QTransform toCanvas;
        std::vector<QRectF> regions;
        std::vector<QTransform> maps;
        qint64 raster = 0;
        QPoint at;
        double opacity = 1;

        bool operator==(const StepSource&) const = default;
    };

    // The cells of a mesh over a see-through picture drawn apart, and the step they came from.
    std::optional<StepSource> meshSource;
    NativeRaster meshCells;

    // The steps of the layer's drawing in the last frame, and how many frames in a row before
    // that had the same.
    std::vector<StepSource> lastSources;
    int stillFrames = 0;

    // The pixels the layer is drawn into when it must be put down as one picture (keyed, faded as
    // a whole, or still), kept for the next frame, drawn from the last frame's steps: the same
    // steps over the same area give the same pixels, which are then not drawn again.
    QImage group;
    QRect groupBounds;
    bool groupKeyed = false;

    // Lets go of the layer's picture.
    void forgetGroup() {
        group = QImage();
        groupKeyed = false;
    }
};

}  // namespace brivon
