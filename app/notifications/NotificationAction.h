#pragma once

#include <QString>

#include <optional>

namespace brivon {

// Where a notification action came from.
enum class NotificationSource {
    // The user tapped a push notification.
    pushTapped,
    // A push arrived while the app was in the foreground.
    foreground,
    // The user opened an inbox item.
    inbox,
};

// What a notification asks the app to do.
struct NotificationAction {
    std::optional<QString> action;
    std::optional<QString> inboxId;
    std::optional<QString> linkUrl;
    NotificationSource source = NotificationSource::inbox;

    // "NotificationAction(open, inbox: n-1, NotificationSource.pushTapped)".
    QString toString() const;
};

}  // namespace brivon
