#pragma once

#include <QString>

#include <optional>

namespace brivon {

// What a notification asks the app to do: a push tapped by the user or received in the
// foreground, with an optional link and inbox entry.
struct NotificationAction {
    bool fromForeground = false;
    std::optional<QString> link;
    std::optional<QString> inboxEntryId;
};

}  // namespace brivon
