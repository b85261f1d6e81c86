#pragma once

#include "brivon_engine.h"
#include "brv_arena.h"

#include <memory>

namespace brv {

// Every brv_scene handed out is one of these: the arena owns its texts and arrays.
struct SceneData final : brv_scene {
    Arena arena;
};

struct SceneDeleter {
    void operator()(brv_scene* scene) const noexcept { brv_scene_free(scene); }
};
using ScenePtr = std::unique_ptr<brv_scene, SceneDeleter>;

// The scene's first output id ("main" when it has none, which the reader never produces).
const char* firstOutputId(const brv_scene& scene);

}  // namespace brv
