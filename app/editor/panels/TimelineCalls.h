#pragma once

#include "model/Duration.h"
#include "model/PaintSource.h"

#include <QString>

#include <optional>

namespace brivon {

namespace state {
class Container;
}

// The timeline commands the layers panel calls, in one place until the timeline editor lands.

// A clip of the paint on the layer starting at `start`, as long as the media (else the timeline
// editor's default length); its id. Until the timeline editor exists it adds nothing and answers
// none.
std::optional<QString> addLayerClip(state::Container& container, const QString& layerId, Duration start,
                                    PaintSourcePtr paint, std::optional<Duration> mediaDuration);

}  // namespace brivon
