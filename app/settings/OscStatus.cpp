/*
 * Defines the shared OSC status, which starts as not listening.
 */
#include "OscStatus.h"

namespace brivon {

const state::StateProvider<OscStatus> oscStatusProvider{"oscStatus", OscStatus{}};

}  // namespace brivon
