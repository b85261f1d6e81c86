#pragma once

#include "model/Duration.h"
#include "model/PaintSource.h"

#include <QString>

#include <optional>

namespace brivon {

namespace state {
class Container;
}

// Puts a video on the layer at the playhead: the layer's own paint is cleared, the clip under
// the playhead takes the video (from its start, looping), else a looping clip of the media's
// length is added there; `name` names the clip (a replaced clip keeps its name without one).
// The luma key goes on when asked. Nothing for a missing or locked layer.
void fillWithVideo(state::Container& container, const QString& layerId, PaintSourcePtr video,
                   std::optional<Duration> mediaDuration, std::optional<QString> name, bool lumaKey = false);

// Puts a still paint (image, colour, text, image library item) on the layer at the playhead: the
// clip under the playhead takes it (and the name), else it becomes the layer's own paint. Nothing
// for a missing or locked layer.
void fillWithStill(state::Container& container, const QString& layerId, PaintSourcePtr paint,
                   std::optional<QString> name);

}  // namespace brivon
