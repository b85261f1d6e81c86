#pragma once

#include "NotificationChannel.h"

#include <QJsonObject>
#include <QString>

#include <utility>
#include <vector>

namespace brivon {

// One kind of notification and the channels it may use.
struct NotificationCategory {
    QString key;
    QString label;
    bool marketing = false;
    // Whether the user may switch its channels off.
    bool optional = false;
    // In the order of the channels (inbox, push, email, sms, whatsapp).
    std::vector<std::pair<NotificationChannel, bool>> channels;

    // Throws std::runtime_error without a "key".
    static NotificationCategory fromJson(const QJsonObject& json);
};

// The user's notification choices: the marketing switch and the categories.
struct NotificationPreferences {
    bool marketing = false;
    std::vector<NotificationCategory> categories;

    static NotificationPreferences fromJson(const QJsonObject& json);
};

}  // namespace brivon
