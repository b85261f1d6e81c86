#pragma once

#include "state/Notifier.h"

namespace brivon {

// While on, a linked network camera's newest frame stands in for the edited output's reference
// photo. Off at every start; never saved.
extern const state::StateProvider<bool> liveReferenceProvider;

}  // namespace brivon
