#pragma once

#include "state/Notifier.h"
#include "state/UserError.h"

#include <QString>

#include <optional>

namespace brivon {

// What the OSC receiver reports for the settings screen: whether it listens and on which port,
// its last error, and the last message it received with the running count.
struct OscStatus {
    bool listening = false;
    int port = 0;
    std::optional<FailureSummary> lastError;
    std::optional<QString> lastMessage;
    long long messageCount = 0;

    bool operator==(const OscStatus&) const = default;
};

// Written only by the OSC receiver, which follows the settings' oscEnabled and oscPort. Until it
// runs in this engine the status says it is not listening.
extern const state::StateProvider<OscStatus> oscStatusProvider;

}  // namespace brivon
