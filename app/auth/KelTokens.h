#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace brivon {

// The identity service's tokens of one sign-in.
struct KelTokens {
    QString accessToken;
    QDateTime expiresAt;
    std::optional<QString> refreshToken;
    std::optional<QString> idToken;

    // From a token answer that arrived at `now`; absent refresh and ID tokens are taken from
    // `previous`. Raises KelAuthException invalidResponse without an access token.
    static KelTokens fromTokenResponse(const QJsonObject& answer, const QDateTime& now,
                                       const std::optional<KelTokens>& previous = std::nullopt);

    // The stored form: "access_token", "expires_at" (UTC ISO-8601), and the other two when present.
    QJsonObject toJson() const;
    // None when `json` is not of the stored form.
    static std::optional<KelTokens> fromJson(const QJsonObject& json);

    // True when the access token expires within the next 60 seconds.
    bool expiresWithin(const QDateTime& now) const;

    bool operator==(const KelTokens&) const = default;
};

}  // namespace brivon
