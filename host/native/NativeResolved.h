#pragma once

#include "NativeContent.h"
#include "NativeEffects.h"
#include "NativePaint.h"
#include "NativeVertex.h"

#include <QtGlobal>

#include <optional>
#include <vector>

namespace brivon {

// A layer as it shows at one time: the active clip's paint or its own, and the keyframed
// opacity, outline, content and effects. `mediaMs` is the media time of an active video clip.
struct NativeResolved {
    NativePaint paint;
    double opacity = 1;
    std::optional<qint64> mediaMs;
    std::vector<NativeVertex> vertices;
    NativeContent content;
    NativeEffects effects;
};

}  // namespace brivon
