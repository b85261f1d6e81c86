#pragma once

#include "model/OrderedMap.h"
#include "state/Provider.h"

#include <QString>

#include <memory>
#include <optional>

namespace brivon {

// What scene synchronisation last sent, kept for the engine's whole run across projects and
// screens. Only the synchronisation writes it.
struct SceneSyncMemory {
    // Output id → the output-state text last delivered to it.
    OrderedMap<QString> lastSentPerOutput;
    // The whole output state last processed.
    std::optional<QString> lastSentState;
    // Playing flag, playhead in half-seconds and audio track count at the last audio sync.
    std::optional<QString> lastAudioKey;
};

extern const state::Provider<std::shared_ptr<SceneSyncMemory>> sceneSyncMemoryProvider;

// Delivers the output state to the host's output windows, the station's peers and the network
// outputs, each output only when its text changed, and keeps the shared video pool and the
// timeline audio in step. It has no value: while something listens to it, it runs again on every
// change of the output state, the transport or the scene.
extern const state::Provider<bool> sceneSyncProvider;

}  // namespace brivon
