/*
 * Defines the provider through which the render state is reached.
 */
#include "RenderStateNotifier.h"

namespace brivon {

const state::NotifierProvider<RenderStateNotifier> renderStateProvider{"renderState"};

}  // namespace brivon
