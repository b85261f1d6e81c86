#pragma once

#include "model/AudioTrackInput.h"
#include "model/Duration.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace brivon {

namespace state {
class Container;
}

// The audio file types the sheet offers.
const QStringList& audioExtensions();

// The length an audio clip gets when its file cannot be probed.
inline constexpr Duration unprobedAudioLength = std::chrono::seconds(30);

// The sheet that adds audio to the timeline: a file from the computer (onto `trackId` when given,
// else onto a new track named after the file), and without a track also a live-input track or an
// empty track. The future ends once the choice is carried out; a file that cannot be brought in
// is told in the view's place for messages and adds nothing.
QFuture<void> showAddAudioSheet(QWidget* view, state::Container& container, std::optional<Duration> start = std::nullopt,
                                std::optional<QString> trackId = std::nullopt);

// An audio file as a clip: imported into the media library, its track signals started, its
// length probed (30 s when it cannot be), named after the file without its last extension, on
// the given track or a new one of that name, at `start` or the playhead. The clip's id; fails as
// the import failed, adding nothing.
QFuture<QString> addAudioFile(state::Container& container, const QString& file, std::optional<Duration> start = std::nullopt,
                              std::optional<QString> trackId = std::nullopt);

// A live-input track of that name and input, recorded as a usage event; the live input is then
// switched on when it is not on and the view is still shown.
QString addLiveInputTrack(QWidget* view, state::Container& container, const QString& name, const AudioTrackInput& input);

}  // namespace brivon
