#pragma once

#include "RangeEditorDialog.h"
#include "model/Duration.h"
#include "model/QuadMapping.h"

#include <QString>

#include <optional>

class QWidget;

namespace brivon {

namespace state {
class Container;
}

// Shows the range editor over the view's page and waits: the chosen range after Apply, none after
// Cancel, Escape, or when the page went away meanwhile. Ids are taken by value: the widget that
// holds one may go while the dialog waits.
std::optional<RangeResult> showRangeEditor(QWidget* view, state::Container& container, const RangeRequest& request);

// Edits the media range of a layer clip that plays a video, or of an audio clip. A layer clip's
// length on the timeline is its media length divided by its speed. Apply writes the clip as it is
// then, range fields only, in one undo step; a clip that has gone meanwhile is left alone.
void editClipRange(QWidget* view, state::Container& container, QString clipId);

// The range of the layer's clip under the playhead; without one, when the layer's own content is
// a video, a new clip at the playhead with the chosen range (two undo steps).
void editLayerRange(QWidget* view, state::Container& container, QString layerId);

// The content shown at t is a video file or an asset video.
bool layerHasVideo(const QuadMapping& layer, Duration t);

}  // namespace brivon
