/*
 * Builds a TokenBundle from a refresh answer, checking the fields it cannot do without before
 * anything is made.
 */
#include "TokenBundle.h"

#include <stdexcept>

namespace brivon {

TokenBundle TokenBundle::fromJson(const QJsonObject& json, const QDateTime& now) {
    const QJsonValue access = json.value(QStringLiteral("accessToken"));
    const QJsonValue refresh = json.value(QStringLiteral("refreshToken"));
    const QJsonValue user = json.value(QStringLiteral("user"));
    if (!access.isString() || !refresh.isString() || !user.isObject())
        throw std::invalid_argument("[auth] resposta de renovação incompleta");
    const QJsonValue expiresIn = json.value(QStringLiteral("expiresIn"));
    // Fractions are cut off: 900.7 counts as 900, so a `now` of 12:00 expires at 12:15. A number
    // sent as text, such as "900", is not a double and gets the 3600 too.
    const qint64 lifetime = expiresIn.isDouble() ? static_cast<qint64>(expiresIn.toDouble()) : 3600;
    return {.accessToken = access.toString(),
            .refreshToken = refresh.toString(),
            .expiresAt = now.addSecs(lifetime),
            .user = ApiUser::fromJson(user.toObject())};
}

}  // namespace brivon
