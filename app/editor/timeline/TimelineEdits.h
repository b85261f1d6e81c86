#pragma once

#include "TimelineRow.h"
#include "model/Duration.h"

#include <QString>

class QWidget;

namespace brivon {

namespace state {
class Container;
}

// The timeline's edit dialogs over a view. Each waits for its dialog, then changes the scene once
// (one undo step) through the timeline commands: Save writes the fields the user changed into the
// target as it is now, found again by id, and skips a target that has gone; Delete removes it;
// Cancel, Escape or a press outside change nothing. A dialog whose view goes away changes nothing.
namespace timelineEdits {

void editClip(QWidget* view, state::Container& container, const QString& layerId, const QString& clipId);
void editAudioClip(QWidget* view, state::Container& container, const QString& trackId, const QString& clipId);
void editMarker(QWidget* view, state::Container& container, const QString& markerId);
void editAudioTrack(QWidget* view, state::Container& container, const QString& trackId);
// The live input dialog of a live-input track: the chosen name and input replace the track's.
void editLiveInput(QWidget* view, state::Container& container, const QString& trackId);
// The easing or removal of the layer's keyframes within 20 ms of the time; nothing opens when
// there are none.
void keyframeMenu(QWidget* view, state::Container& container, const QString& layerId, Duration time);
// The removal sheet of a row: deletes the layer or removes the track when its entry is chosen.
void removeRow(QWidget* view, state::Container& container, const TimelineRow& row);

}  // namespace timelineEdits

}  // namespace brivon
