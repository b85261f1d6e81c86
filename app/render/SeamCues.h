#pragma once

#include "model/Clip.h"
#include "model/Scene.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace brivon {

// Where a video jumps at a seam of a layer's clips: one clip of `key` whose media span holds
// `positionUs` and, right at its end, another clip of the same video from another place. That
// clip's in-point in microseconds, for the player to decode ahead; none when the clips have no such
// seam.
std::optional<qint64> seamCueUs(const std::vector<ClipPtr>& clips, const QString& key, qint64 positionUs);

// The seam cue of every positioned video (positions in milliseconds) of the scene's layers, by key.
QHash<QString, qint64> seamCues(const Scene& scene, const QHash<QString, qint64>& positionsMs);

}  // namespace brivon
