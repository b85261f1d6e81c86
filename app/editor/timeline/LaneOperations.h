#pragma once

#include "model/Duration.h"

#include <QString>

#include <functional>

namespace brivon {

// What a lane's gestures ask of the panel, bound to the lane's row. Distances are horizontal
// pixels since the previous update of a drag; positions are content pixels.
struct LaneOperations {
    std::function<void(const QString& clipId)> select;
    std::function<void(const QString& clipId, double dx)> move;
    std::function<void(const QString& clipId, double dx)> trimStart;
    std::function<void(const QString& clipId, double dx)> trimEnd;
    std::function<void(const QString& clipId)> edit;
    std::function<void(double x)> addAt;
    std::function<void(Duration time)> seek;
    // Moves the keyframes at `from` to `to`; whether they moved.
    std::function<bool(Duration from, Duration to)> keyframeMove;
    std::function<void(Duration time)> keyframeMenu;
};

}  // namespace brivon
