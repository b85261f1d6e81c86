/*
 * Creates the shared video pool and ties its disposal to the provider's.
 */
#include "SharedVideoPool.h"

#include "render/RenderContext.h"
#include "render/VideoPool.h"

namespace brivon {

const state::Provider<std::shared_ptr<VideoPool>> videoPoolProvider{
    "videoPool", [](state::Ref& ref) {
        auto pool = std::make_shared<VideoPool>(ffmpegPlayers(engineMediaResolver(ref.container())));
        // Held weakly, so that the callback does not itself keep the pool alive.
        ref.onDispose([weak = std::weak_ptr<VideoPool>(pool)] {
            if (auto disposed = weak.lock()) disposed->dispose();
        });
        return pool;
    }};

}  // namespace brivon
