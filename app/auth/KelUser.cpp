/*
 * Answers questions about the user from the claims decoded out of the two tokens. The typed
 * getters go through one lookup and treat a claim of the wrong type as absent.
 */
#include "KelUser.h"

#include "JwtClaims.h"

namespace brivon {

KelUser KelUser::of(const KelTokens& tokens) {
    return KelUser(jwtClaims(tokens.idToken), jwtClaims(tokens.accessToken));
}

QJsonValue KelUser::claim(const QString& name) const {
    // Presence decides, not the value: a null in the ID token still hides the access token's
    // claim.
    if (idClaims_.contains(name)) return idClaims_.value(name);
    return accessClaims_.value(name);
}

std::optional<QString> KelUser::text(const QString& name) const {
    const QJsonValue value = claim(name);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

QString KelUser::id() const {
    return text(QStringLiteral("sub")).value_or(QString());
}

std::optional<QString> KelUser::email() const {
    return text(QStringLiteral("email"));
}

bool KelUser::emailVerified() const {
    const QJsonValue value = claim(QStringLiteral("email_verified"));
    // Only a JSON true counts; the string "true" or a missing claim means unverified.
    return value.isBool() && value.toBool();
}

std::optional<QString> KelUser::name() const {
    return text(QStringLiteral("name"));
}

std::optional<QString> KelUser::locale() const {
    return text(QStringLiteral("locale"));
}

QString KelUser::toString() const {
    return QStringLiteral("KelUser(") + id() + QStringLiteral(", ") + email().value_or(QStringLiteral("null")) + u')';
}

}  // namespace brivon
