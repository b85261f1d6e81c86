/*
 * Adds a clip by forwarding to the timeline editor read from the container, passing media duration
 * and paint as options and returning its answer unchanged.
 */
#include "TimelineCalls.h"

#include "editor/timeline/TimelineEditor.h"
#include "state/Container.h"

namespace brivon {

std::optional<QString> addLayerClip(state::Container& container, const QString& layerId, Duration start,
                                    PaintSourcePtr paint, std::optional<Duration> mediaDuration) {
    return container.read(timelineEditorProvider)->addClip(layerId, start, {.mediaDuration = mediaDuration, .paint = std::move(paint)});
}

}  // namespace brivon
