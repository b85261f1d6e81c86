#pragma once

#include "DisplayChannel.h"
#include "state/Provider.h"

#include <memory>

namespace brivon {

// The engine's one DisplayChannel: its media-reset callback recovers the shared video pool, the
// host is asked to use external displays unless wireless mirroring is on (again on every change
// of that setting), a newly paired station peer gets the last state sent to each output, and
// changes of the network outputs reach its listeners.
extern const state::Provider<std::shared_ptr<DisplayChannel>> displayProvider;

}  // namespace brivon
