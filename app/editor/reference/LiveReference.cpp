/*
 * Defines the shared on/off state declared in the header, starting at false.
 */
#include "LiveReference.h"

namespace brivon {

const state::StateProvider<bool> liveReferenceProvider{"liveReference", false};

}  // namespace brivon
