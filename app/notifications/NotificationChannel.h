#pragma once

#include <QString>

#include <optional>

namespace brivon {

// A way a notification reaches the user; on the wire its name in upper case.
enum class NotificationChannel { inbox, push, email, sms, whatsapp };

// "INBOX", "PUSH", …
QString notificationChannelWireName(NotificationChannel channel);
// Compared in upper case: "push", "Push" and "PUSH" name the same channel.
std::optional<NotificationChannel> notificationChannelNamed(const QString& name);

}  // namespace brivon
