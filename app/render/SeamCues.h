#pragma once

#include "model/Clip.h"

#include <QString>

#include <optional>
#include <vector>

namespace brivon {

// How long before a seam its in-point is decoded ahead, in timeline time.
inline constexpr Duration seamCueAhead = std::chrono::seconds(3);

// Where a video jumps at the next seam of a layer's clips: the clip of `key` under the playhead
// `at` and, where it gives way, a clip of the same video from another place. That clip's in-point
// in microseconds, for the player to decode ahead, once the seam is at most seamCueAhead away; none
// otherwise. With a looping timeline (`wrapAt` its length, else zero), a clip that ends there
// gives way to what the layer shows at 0.
std::optional<qint64> seamCueUs(const std::vector<ClipPtr>& clips, const QString& key, Duration at,
                                Duration wrapAt = Duration(0));

}  // namespace brivon
