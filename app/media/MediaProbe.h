#pragma once

#include "model/Duration.h"

#include <QFuture>
#include <QString>

#include <optional>

namespace brivon {

namespace state {
class Container;
}

// The duration of a video as its container tells it, read in the background: an application
// asset ("assets/...") when `asset` is set, else a media path under the media root; none when it
// cannot be opened, has no pictures or names no allowed file. Fails with MediaStoreNotReady
// before the store exists.
QFuture<std::optional<Duration>> probeVideoDuration(state::Container& container, const QString& path, bool asset = false);

// The duration of the sound in an absolute file, as an audio player reports it on loading; none
// when there is no such file, it does not load, or the player tells none.
QFuture<std::optional<Duration>> probeAudioDuration(const QString& file);

}  // namespace brivon
