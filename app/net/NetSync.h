#pragma once

#include "state/Provider.h"

#include <memory>

namespace brivon {

// The station synchronisation service, kept for the whole run once the root view watches it.
// Not built yet: it serves no station and no OSC, and installs no settings hooks.
class NetSync {};

extern const state::Provider<std::shared_ptr<NetSync>> netSyncProvider;

}  // namespace brivon
