#pragma once

#include "state/Provider.h"

#include <memory>

namespace brivon {

class VideoPool;

// The main engine's one shared video pool, its players opened with FFmpeg from files the engine's
// media store resolves; the previews draw its players. Released with the container.
extern const state::Provider<std::shared_ptr<VideoPool>> videoPoolProvider;

}  // namespace brivon
