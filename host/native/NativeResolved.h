#pragma once

#include "NativeContent.h"
#include "NativeEffects.h"
#include "NativePaint.h"
#include "NativeVertex.h"

#include <QtGlobal>

#include <cstddef>
#include <optional>
#include <vector>

namespace brivon {

// A layer as it shows at one time: the active clip's paint or its own, and the keyframed
// opacity, outline, content and effects. `mediaUs` is the media time of an active video clip in
// microseconds; `clip` the index of the active clip.
struct NativeResolved {
    NativePaint paint;
    double opacity = 1;
    std::optional<qint64> mediaUs;
    std::optional<std::size_t> clip;
    std::vector<NativeVertex> vertices;
    NativeContent content;
    NativeEffects effects;
};

}  // namespace brivon
