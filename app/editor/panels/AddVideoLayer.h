#pragma once

#include "model/Duration.h"
#include "model/PaintSource.h"

#include <QString>

#include <optional>

namespace brivon {

namespace state {
class Container;
}

// A video as a new layer: an empty layer on the edited output, named `name` or after the paint
// and the scene's layer count, holding the video in a clip that starts at the playhead and runs
// as long as the media. The clip's id, or none when no clip was added.
std::optional<QString> addVideoLayer(state::Container& container, PaintSourcePtr video,
                                     std::optional<Duration> mediaDuration, std::optional<QString> name = std::nullopt);

}  // namespace brivon
