#pragma once

#include "state/Provider.h"
#include "uiengine/Messenger.h"

namespace brivon {

// The app's end of this engine's channels to the host. The entrypoint that starts an engine's
// app overrides it with the engine's messenger; without that (tests, an engine with no host) it
// belongs to no engine, and every call on it finds no handler.
extern const state::Provider<ui::Messenger> hostMessengerProvider;

}  // namespace brivon
