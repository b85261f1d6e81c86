#pragma once

#include "model/Duration.h"
#include "model/PaintSource.h"

#include <QFuture>

#include <optional>

namespace brivon {

class ClipDialog;

namespace state {
class Container;
}

// The media duration a clip's content has: probed for a video file, an application video or a
// library video; none for any other content and for a video that cannot be probed.
QFuture<std::optional<Duration>> clipMediaDuration(state::Container& container, const PaintSourcePtr& paint);

// The content sheet of the clip dialog: an image or a video from the computer, or an effect of the
// library. The chosen content, with its media duration, goes into the dialog while it is open; a
// dismissed sheet or a cancelled picker changes nothing, a failed import is told in the dialog's
// place for messages.
void pickClipContent(ClipDialog& dialog, state::Container& container);

}  // namespace brivon
