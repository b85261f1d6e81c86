#pragma once

#include "NativeEffects.h"
#include "NativeMask.h"
#include "NativeRaster.h"
#include "NativeVertex.h"

#include <QImage>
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
};

}  // namespace brivon
