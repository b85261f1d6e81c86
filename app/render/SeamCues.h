#pragma once

#include "model/Clip.h"
#include "model/Scene.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace brivon {

// How long before a seam its in-point is decoded ahead, in timeline time.
inline constexpr Duration seamCueAhead = std::chrono::seconds(3);

// Where a video jumps at the next seam of a layer's clips: the clip of `key` under the playhead
// and, at its end, a clip of the same video from another place. That clip's in-point in
// microseconds, for the player to decode ahead, once the seam is at most seamCueAhead away; none
// otherwise. Without the playhead (`at`), the clip is found by the video's media position: of the
// clips that show it at some time, the one whose seam comes first.
std::optional<qint64> seamCueUs(const std::vector<ClipPtr>& clips, const QString& key, qint64 positionUs,
                                std::optional<Duration> at = std::nullopt);

// The seam cue of every positioned video (positions in milliseconds) of the scene's layers, by
// key; none while the show is still.
QHash<QString, qint64> seamCues(const Scene& scene, const QHash<QString, qint64>& positionsMs, bool playing,
                                std::optional<Duration> at = std::nullopt);

}  // namespace brivon
