#pragma once

#include "model/Duration.h"
#include "model/PaintSource.h"

#include <QString>

#include <optional>

namespace brivon {

namespace state {
class Container;
}

// A clip of the paint on the layer starting at `start`, as long as the media (else the timeline
// editor's default length), through the timeline editor; its id, none on a locked layer.
std::optional<QString> addLayerClip(state::Container& container, const QString& layerId, Duration start,
                                    PaintSourcePtr paint, std::optional<Duration> mediaDuration);

}  // namespace brivon
