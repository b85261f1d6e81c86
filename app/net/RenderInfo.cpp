/*
 * Defines the shared render info, which starts as none.
 */
#include "RenderInfo.h"

namespace brivon {

const state::StateProvider<std::optional<RenderInfo>> renderInfoProvider{"renderInfo", std::nullopt};

}  // namespace brivon
