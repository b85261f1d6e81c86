/*
 * Converts the identity service's token answer into absolute-time tokens and moves them to and
 * from their stored JSON form. An answer gives a lifetime in seconds, which is added to the
 * arrival time, so the stored expiry stays meaningful after a restart. Reading back is strict: a
 * malformed entry yields no tokens rather than partial ones.
 */
#include "KelTokens.h"

#include "KelAuthException.h"

#include <QJsonValue>

namespace brivon {

namespace {

// Used when the answer has no numeric "expires_in".
constexpr int defaultLifetimeSeconds = 300;
constexpr int refreshMarginSeconds = 60;

std::optional<QString> optionalText(const QJsonObject& json, const QString& key) {
    const QJsonValue value = json.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

}  // namespace

KelTokens KelTokens::fromTokenResponse(const QJsonObject& answer, const QDateTime& now,
                                       const std::optional<KelTokens>& previous) {
    const QJsonValue access = answer.value(QStringLiteral("access_token"));
    if (!access.isString()) throw KelAuthException(KelAuthError::invalidResponse, QStringLiteral("access_token"));
    const QJsonValue expiresIn = answer.value(QStringLiteral("expires_in"));
    const qint64 lifetime = expiresIn.isDouble() ? static_cast<qint64>(expiresIn.toDouble()) : defaultLifetimeSeconds;
    auto refresh = optionalText(answer, QStringLiteral("refresh_token"));
    auto id = optionalText(answer, QStringLiteral("id_token"));
    // A refresh answer may leave out the refresh or ID token; carrying over the previous one keeps
    // later refreshes and the end of the session possible.
    return {.accessToken = access.toString(),
            .expiresAt = now.toUTC().addSecs(lifetime),
            .refreshToken = refresh ? refresh : (previous ? previous->refreshToken : std::nullopt),
            .idToken = id ? id : (previous ? previous->idToken : std::nullopt)};
}

QJsonObject KelTokens::toJson() const {
    QJsonObject json{{QStringLiteral("access_token"), accessToken},
                     {QStringLiteral("expires_at"), expiresAt.toUTC().toString(Qt::ISODateWithMs)}};
    if (refreshToken) json.insert(QStringLiteral("refresh_token"), *refreshToken);
    if (idToken) json.insert(QStringLiteral("id_token"), *idToken);
    return json;
}

std::optional<KelTokens> KelTokens::fromJson(const QJsonObject& json) {
    const QJsonValue access = json.value(QStringLiteral("access_token"));
    const QJsonValue expires = json.value(QStringLiteral("expires_at"));
    if (!access.isString() || !expires.isString()) return std::nullopt;
    const QDateTime expiresAt = QDateTime::fromString(expires.toString(), Qt::ISODateWithMs);
    if (!expiresAt.isValid()) return std::nullopt;
    for (const char* key : {"refresh_token", "id_token"}) {
        const QJsonValue value = json.value(QLatin1String(key));
        // An absent key is fine, but one present with another type, JSON null included, rejects
        // the whole object.
        if (!value.isUndefined() && !value.isString()) return std::nullopt;
    }
    return KelTokens{.accessToken = access.toString(),
                     .expiresAt = expiresAt.toUTC(),
                     .refreshToken = optionalText(json, QStringLiteral("refresh_token")),
                     .idToken = optionalText(json, QStringLiteral("id_token"))};
}

bool KelTokens::expiresWithin(const QDateTime& now) const {
    // The bound is inclusive: at 12:00:00 a token expiring at 12:01:00 counts as expiring, one at
    // 12:01:01 does not.
    return expiresAt <= now.addSecs(refreshMarginSeconds);
}

}  // namespace brivon
