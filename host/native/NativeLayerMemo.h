#pragma once

#include "NativeEffects.h"
#include "NativeMask.h"
#include "NativePicture.h"
#include "NativeRaster.h"
#include "NativeVertex.h"

#include <QImage>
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

    // The pixels the layer is drawn into when it must be put down as one picture, kept for the
    // next frame.
    QImage group;
};

}  // namespace brivon
