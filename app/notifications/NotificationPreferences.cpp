/*
 * Reads the preferences reply into plain structs, leniently except for a category's key. A
 * category without a text key throws, and since nothing here catches it, the whole reply fails
 * with it.
 */
#include "NotificationPreferences.h"

#include <QJsonArray>

#include <algorithm>
#include <stdexcept>

namespace brivon {

NotificationCategory NotificationCategory::fromJson(const QJsonObject& json) {
    const QJsonValue key = json.value(QStringLiteral("key"));
    if (!key.isString()) throw std::runtime_error("[notifications] categoria sem chave");
    NotificationCategory category;
    category.key = key.toString();
    const QJsonValue label = json.value(QStringLiteral("label"));
    // A missing or non-text label falls back to the key; an empty text is kept.
    category.label = label.isString() ? label.toString() : category.key;
    // Only a JSON true counts: 1, "true" and a missing value all read as false.
    category.marketing = json.value(QStringLiteral("marketing")) == QJsonValue(true);
    category.optional = json.value(QStringLiteral("optional")) == QJsonValue(true);
    const QJsonObject channels = json.value(QStringLiteral("channels")).toObject();
    for (auto it = channels.begin(); it != channels.end(); ++it)
        if (const auto channel = notificationChannelNamed(it.key()))
            category.channels.emplace_back(*channel, it.value() == QJsonValue(true));
    // QJsonObject iterates by key, so EMAIL comes before INBOX; sorting by enum value restores the
    // channel order.
    std::stable_sort(category.channels.begin(), category.channels.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return category;
}

NotificationPreferences NotificationPreferences::fromJson(const QJsonObject& json) {
    NotificationPreferences preferences;
    preferences.marketing = json.value(QStringLiteral("marketing")) == QJsonValue(true);
    // An entry that is not an object becomes an empty one and so throws for its missing key.
    for (const QJsonValue& category : json.value(QStringLiteral("categories")).toArray())
        preferences.categories.push_back(NotificationCategory::fromJson(category.toObject()));
    return preferences;
}

}  // namespace brivon
