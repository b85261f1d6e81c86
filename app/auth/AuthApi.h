#pragma once

#include "ApiUser.h"
#include "TokenBundle.h"
#include "platform/Clock.h"
#include "state/Provider.h"

#include <QFuture>
#include <QJsonObject>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace brivon {

// The product API's account endpoints. JSON in and out, "accept-language" of the interface, the
// bearer token where one is given. Every failure is an ApiException; no answer within the time
// limit is status 0, "NETWORK".
class AuthApi : public QObject {
public:
    // The locale name of the interface's language ("en", "pt", "es", "it").
    using LocaleSource = std::function<QString()>;

    AuthApi(QUrl baseUrl, LocaleSource locale, Clock clock, std::chrono::milliseconds timeout = std::chrono::seconds(20));

    QFuture<ApiUser> me(const QString& token);
    QFuture<void> deleteAccount(const QString& token);
    QFuture<ApiUser> setPreferences(const QString& token, bool marketing);
    QFuture<TokenBundle> refresh(const QString& refreshToken);
    QFuture<void> logout(const QString& refreshToken);

private:
    QFuture<QJsonObject> send(const QByteArray& method, const QString& path, const std::optional<QJsonObject>& body,
                              const std::optional<QString>& token);

    QUrl baseUrl_;
    LocaleSource locale_;
    Clock clock_;
    std::chrono::milliseconds timeout_;
};

// With the base `apiBaseUrl` of the service addresses.
extern const state::Provider<std::shared_ptr<AuthApi>> authApiProvider;

}  // namespace brivon
