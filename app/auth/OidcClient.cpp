/*
 * Runs the OpenID Connect conversation: it finds the service's addresses, builds the URL the
 * browser opens, and posts the forms that turn a code, a refresh token or an Apple identity token
 * into KelTokens. The requests and both URL builders start from endpoints(), whose checked answer
 * is kept in endpoints_ and reused. A token request passes from tokens() to token() and on to
 * send(), which sets the time-out and translates transport failures. What one step throws is
 * rethrown by result() in the next, so a failure travels down the chain to the caller's future.
 */
#include "OidcClient.h"

#include "KelAuthException.h"
#include "platform/HttpExchange.h"
#include "platform/HttpFailure.h"
#include "settings/ServiceAddresses.h"
#include "state/Chain.h"

#include <QJsonDocument>

#include <algorithm>

namespace brivon {

namespace {

// An answer body that is not a JSON object counts as an empty one.
QJsonObject jsonOf(const QByteArray& body) {
    // A parse error gives a null document, for which isObject() is false just as it is for an
    // array. So "[1]", an HTML error page and an empty body all come out as {}, and callers meet
    // absent keys rather than a parse failure.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    return document.isObject() ? document.object() : QJsonObject();
}

// An absent key, a value that is not a string and text that strict parsing refuses all give
// nullopt. The caller decides what that means: an error for the two endpoints sign-in needs,
// merely "no such endpoint" for the end-session one.
std::optional<QUrl> urlOf(const QJsonObject& json, const QString& key) {
    const QJsonValue value = json.value(key);
    if (!value.isString()) return std::nullopt;
    const QUrl url(value.toString(), QUrl::StrictMode);
    return url.isValid() ? std::optional<QUrl>(url) : std::nullopt;
}

}  // namespace

// {"a", "x y"} and {"b", "1&2"} become "a=x%20y&b=1%262". toPercentEncoding leaves only ASCII
// behind, so the Latin-1 conversions here and in token() lose nothing. A space turns into "%20",
// not "+".
QString OidcClient::encode(const Form& form) {
    QString text;
    for (const auto& [name, value] : form) {
        if (!text.isEmpty()) text += u'&';
        text += QString::fromLatin1(QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value));
    }
    return text;
}

OidcClient::OidcClient(KelAuthConfig config, Clock clock,
                       std::chrono::milliseconds timeout)
    : config_(std::move(config)), clock_(std::move(clock)), timeout_(timeout) {}

// Only HttpFailure is translated. An answer of whatever status passes through as a result, since
// discovery and the token requests judge the status differently.
QFuture<HttpAnswer> OidcClient::send(HttpRequest request) {
    return state::then(sendHttp(*this, std::move(request), {.timeout = timeout_}), this, [](QFuture<HttpAnswer> done) {
        try {
            // result() rethrows the exception held by the future, so it has to be called inside
            // the try.
            return done.result();
        } catch (const HttpFailure& failure) {
            throw KelAuthException(KelAuthError::network,
                                   failure.timedOut() ? QStringLiteral("timeout") : QString::fromUtf8(failure.what()));
        }
    });
}

// endpoints_ is filled only after an answer has passed the checks below, so a failed discovery
// leaves no trace and the next call asks the service again.
QFuture<OidcEndpoints> OidcClient::endpoints() {
    if (endpoints_) return QtFuture::makeReadyFuture(*endpoints_);
    if (!config_.hasIssuer())
        return state::failedFuture<OidcEndpoints>(KelAuthException(KelAuthError::network, QStringLiteral("sem emissor")));
    HttpRequest request{.method = "GET",
                        .url = config_.issuer.resolved(QUrl(QStringLiteral("/.well-known/openid-configuration"))),
                        .headers = {{"Accept", "application/json"}},
                        .body = {}};
    return state::then(send(std::move(request)), this, [this](QFuture<HttpAnswer> done) {
        const HttpAnswer answer = done.result();
        // Here a status other than 200 is a network error, a 404 as much as a 503; the finer split
        // into rejected and sessionExpired belongs to token().
        if (answer.status != 200)
            throw KelAuthException(KelAuthError::network, QStringLiteral("discovery HTTP ") + QString::number(answer.status));
        const QJsonObject json = jsonOf(answer.body);
        const auto authorization = urlOf(json, QStringLiteral("authorization_endpoint"));
        const auto token = urlOf(json, QStringLiteral("token_endpoint"));
        if (!authorization || !token)
            throw KelAuthException(KelAuthError::network, QStringLiteral("discovery"));
        // The tokens' signatures are not checked: they must come straight from the service over TLS.
        if (!usableServiceUrl(token->toString(), QStringLiteral("token_endpoint")))
            throw KelAuthException(KelAuthError::network, QStringLiteral("discovery: token_endpoint sem https"));
        // Assigned last, after the checks, because later calls return this value without looking
        // at it again. endSession may stay empty; endSessionUrl() passes that on.
        endpoints_ = OidcEndpoints{.authorization = *authorization,
                                   .token = *token,
                                   .endSession = urlOf(json, QStringLiteral("end_session_endpoint"))};
        return *endpoints_;
    });
}

// The arguments are captured by value, as discovery may finish long after the caller's references
// are gone. The same Pkce must later go to exchangeCode(): the service compares its verifier with
// the challenge sent here.
QFuture<QUrl> OidcClient::authorizeUrl(const Pkce& pkce, const QUrl& redirectUri, const QString& uiLocale) {
    return state::then(endpoints(), this, [this, pkce, redirectUri, uiLocale](QFuture<OidcEndpoints> done) {
        const Form ours{
            {QStringLiteral("response_type"), QStringLiteral("code")},
            {QStringLiteral("client_id"), config_.clientId},
            {QStringLiteral("redirect_uri"), redirectUri.toString()},
            {QStringLiteral("scope"), config_.scopes.join(u' ')},
            {QStringLiteral("state"), pkce.state},
            {QStringLiteral("nonce"), pkce.nonce},
            {QStringLiteral("code_challenge"), pkce.challenge},
            {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
            {QStringLiteral("ui_locales"), uiLocale},
        };
        // The endpoint's own parameters stay, except those set here.
        QUrl url = done.result().authorization;
        // The query is split while still encoded, so a "%26" inside a value is not taken for a
        // separator. If the endpoint came with "tenant=a&scope=x", "tenant=a" is kept, "scope=x"
        // is dropped in favour of ours, and the result starts "tenant=a&response_type=code".
        QStringList query;
        for (const QString& item : url.query(QUrl::FullyEncoded).split(u'&', Qt::SkipEmptyParts)) {
            // Names are compared decoded, so "client%5Fid=x" is recognised as client_id and
            // dropped too. An item that stays is appended in its original encoding.
            const QString name = QUrl::fromPercentEncoding(item.section(u'=', 0, 0).toLatin1());
            if (std::none_of(ours.begin(), ours.end(), [&name](const auto& pair) { return pair.first == name; }))
                query.append(item);
        }
        query.append(encode(ours));
        // The parts are already encoded; strict mode takes them as they are instead of trying to
        // repair them.
        url.setQuery(query.join(u'&'), QUrl::StrictMode);
        return url;
    });
}

// Posts the form and gives the JSON of a 200 answer; every other status ends in an exception.
// Whether that JSON holds usable tokens is left to tokens().
QFuture<QJsonObject> OidcClient::token(const Form& form) {
    return state::then(endpoints(), this, [this, form](QFuture<OidcEndpoints> done) {
        HttpRequest request{.method = "POST",
                            .url = done.result().token,
                            .headers = {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"},
                                        {"Accept", "application/json"}},
                            .body = encode(form).toLatin1()};
        return state::then(send(std::move(request)), this, [](QFuture<HttpAnswer> sent) {
            const HttpAnswer answer = sent.result();
            // Parsed before the status is looked at, because a refusal carries its reason in the
            // same JSON form.
            const QJsonObject json = jsonOf(answer.body);
            if (answer.status == 200) return json;
            const QString error = json.value(QStringLiteral("error")).toString();
            // Tested before the status ranges, so invalid_grant means sessionExpired whether it
            // comes with a 400 or a 503. Moved below them, it would be reported as a plain
            // refusal.
            if (error == QLatin1String("invalid_grant")) throw KelAuthException(KelAuthError::sessionExpired);
            // A 400 with "invalid_client" and the description "unknown" becomes rejected with the
            // text "invalid_client: unknown"; a 503 without invalid_grant falls through to network
            // with "HTTP 503".
            if (answer.status < 500)
                throw KelAuthException(KelAuthError::rejected,
                                       error + QStringLiteral(": ") + json.value(QStringLiteral("error_description")).toString());
            throw KelAuthException(KelAuthError::network, QStringLiteral("HTTP ") + QString::number(answer.status));
        });
    });
}

// The clock is read when the answer arrives, not when the request leaves. `previous` is the token
// set being renewed, or nullopt for a new sign-in.
QFuture<KelTokens> OidcClient::tokens(const Form& form, std::optional<KelTokens> previous) {
    return state::then(token(form), this, [this, previous](QFuture<QJsonObject> done) {
        return KelTokens::fromTokenResponse(done.result(), clock_(), previous);
    });
}

// OAuth requires redirectUri to be the one given to authorizeUrl(), and the verifier to belong to
// the challenge sent there.
QFuture<KelTokens> OidcClient::exchangeCode(const QString& code, const Pkce& pkce, const QUrl& redirectUri) {
    return tokens({{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                   {QStringLiteral("code"), code},
                   {QStringLiteral("redirect_uri"), redirectUri.toString()},
                   {QStringLiteral("client_id"), config_.clientId},
                   {QStringLiteral("code_verifier"), pkce.codeVerifier}},
                  std::nullopt);
}

// Without a refresh token an empty one is sent, and the service's answer decides the outcome. The
// current tokens go along as `previous` for the new set to be built from.
QFuture<KelTokens> OidcClient::refresh(const KelTokens& current) {
    return tokens({{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                   {QStringLiteral("refresh_token"), current.refreshToken.value_or(QString())},
                   {QStringLiteral("client_id"), config_.clientId}},
                  current);
}

QFuture<KelTokens> OidcClient::exchangeAppleIdentityToken(const QString& identityToken,
                                                          const std::optional<QString>& givenName,
                                                          const std::optional<QString>& familyName,
                                                          const QString& locale) {
    Form form{{QStringLiteral("grant_type"), QStringLiteral("urn:ietf:params:oauth:grant-type:apple_identity_token")},
              {QStringLiteral("id_token"), identityToken},
              {QStringLiteral("client_id"), config_.clientId}};
    // The user field is sent when at least one name is known, with the other left empty: only
    // "Ana" gives {"name":{"firstName":"Ana","lastName":""}}. encode() later percent-encodes that
    // text like any other value.
    if (givenName || familyName) {
        const QJsonObject name{{QStringLiteral("firstName"), givenName.value_or(QString())},
                               {QStringLiteral("lastName"), familyName.value_or(QString())}};
        const QJsonObject user{{QStringLiteral("name"), name}};
        form.append({QStringLiteral("user"), QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact))});
    }
    form.append({QStringLiteral("locale"), locale});
    return tokens(form, std::nullopt);
}

// nullopt is a regular result here, for a service whose discovery gave no valid end-session URL; a
// failed discovery still reaches the caller as an exception.
QFuture<std::optional<QUrl>> OidcClient::endSessionUrl(const QString& idToken) {
    return state::then(endpoints(), this, [this, idToken](QFuture<OidcEndpoints> done) -> std::optional<QUrl> {
        std::optional<QUrl> url = done.result().endSession;
        if (!url) return std::nullopt;
        url->setQuery(encode({{QStringLiteral("id_token_hint"), idToken},
                              {QStringLiteral("client_id"), config_.clientId},
                              {QStringLiteral("post_logout_redirect_uri"), config_.postLogoutRedirectUri.toString()}}),
                      QUrl::StrictMode);
        return url;
    });
}

}  // namespace brivon
