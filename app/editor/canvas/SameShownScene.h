#pragma once

#include "model/Scene.h"

namespace brivon {

// Whether two resolved scenes hold the same values, though their records may be other objects:
// the playhead makes a new resolved scene at every tick even where nothing moves.
bool sameShownScene(const ScenePtr& a, const ScenePtr& b);

}  // namespace brivon
