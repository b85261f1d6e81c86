#pragma once

#include "KelAuthConfig.h"
#include "KelTokens.h"
#include "OidcEndpoints.h"
#include "Pkce.h"
#include "platform/Clock.h"
#include "platform/HttpRequest.h"

#include <QFuture>
#include <QJsonObject>
#include <QObject>

#include <chrono>
#include <optional>


namespace brivon {

// The identity service's OpenID Connect endpoints: discovery (once per client), the
// authorization URL, and the token requests. Failures are KelAuthException: no answer, a time-out
// and 5xx answers are network, "invalid_grant" is sessionExpired, other refusals rejected.
class OidcClient : public QObject {
public:
    // Names and values, in order, not yet encoded.
    using Form = QList<std::pair<QString, QString>>;
    // Every reserved character of names and values percent-encoded, joined with "=" and "&".
    static QString encode(const Form& form);

    OidcClient(KelAuthConfig config, Clock clock,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));

    QFuture<OidcEndpoints> endpoints();
    QFuture<QUrl> authorizeUrl(const Pkce& pkce, const QUrl& redirectUri, const QString& uiLocale);
    QFuture<KelTokens> exchangeCode(const QString& code, const Pkce& pkce, const QUrl& redirectUri);
    QFuture<KelTokens> refresh(const KelTokens& tokens);
    QFuture<KelTokens> exchangeAppleIdentityToken(const QString& identityToken, const std::optional<QString>& givenName,
                                                  const std::optional<QString>& familyName, const QString& locale);
    // None when the service has no end-session endpoint.
    QFuture<std::optional<QUrl>> endSessionUrl(const QString& idToken);

private:
    QFuture<HttpAnswer> send(HttpRequest request);
    QFuture<QJsonObject> token(const Form& form);
    QFuture<KelTokens> tokens(const Form& form, std::optional<KelTokens> previous);

    KelAuthConfig config_;
    Clock clock_;
    std::chrono::milliseconds timeout_;
    std::optional<OidcEndpoints> endpoints_;
};

}  // namespace brivon
