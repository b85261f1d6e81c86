/*
 * Turns each account call into one HTTP request made by send, which reduces the outcome to a JSON
 * object or an ApiException. The public methods choose verb, path and body and convert the object
 * that comes back. The profile, preference and deletion calls carry the access token as bearer,
 * while refresh and logout put the refresh token in the body and send no bearer.
 */
#include "AuthApi.h"

#include "ApiException.h"
#include "l10n/L10n.h"
#include "platform/HttpExchange.h"
#include "platform/HttpFailure.h"
#include "settings/ServiceAddresses.h"
#include "state/Chain.h"

#include <QJsonDocument>

namespace brivon {

// The locale is looked up in the container at each request, so the header follows the language in
// use at that moment. The lambda keeps a plain pointer, so the container must outlive the AuthApi.
const state::Provider<std::shared_ptr<AuthApi>> authApiProvider{"authApi", [](state::Ref& ref) {
    state::Container* container = &ref.container();
    return std::make_shared<AuthApi>(
        ref.read(serviceAddressesProvider).apiBaseUrl,
        [container] { return container->read(l10nProvider)->localeCode(); }, ref.read(clockProvider));
}};

namespace {

ApiException noAnswer(const QString& why) {
    return ApiException(0, QStringLiteral("NETWORK"), why);
}

// A malformed profile becomes an ApiException too, so callers need to catch one type. Its status
// is 200 and not 0, which keeps it apart from a missing answer.
ApiUser userOf(const QJsonObject& json) {
    try {
        return ApiUser::fromJson(json);
    } catch (const std::invalid_argument& error) {
        throw ApiException(200, QStringLiteral("INVALID_RESPONSE"), QString::fromUtf8(error.what()));
    }
}

}  // namespace

AuthApi::AuthApi(QUrl baseUrl, LocaleSource locale, Clock clock, std::chrono::milliseconds timeout)
    : baseUrl_(std::move(baseUrl)), locale_(std::move(locale)), clock_(std::move(clock)), timeout_(timeout) {}

QFuture<QJsonObject> AuthApi::send(const QByteArray& method, const QString& path, const std::optional<QJsonObject>& body,
                                   const std::optional<QString>& token) {
    // Without a base address the future fails before a request is built, with the same status 0 as
    // a lost connection.
    if (baseUrl_.isEmpty()) return state::failedFuture<QJsonObject>(noAnswer(QStringLiteral("sem endereço da API")));
    QString base = baseUrl_.toString();
    // The paths begin with a slash, so a base ending in "/" would otherwise give "//api/v1/me".
    if (base.endsWith(u'/')) base.chop(1);
    HttpRequest request{.method = method, .url = QUrl(base + path), .headers = {}, .body = {}};
    request.setHeader("accept", "application/json");
    request.setHeader("accept-language", locale_ ? locale_().toUtf8() : QByteArray("pt"));
    if (token) request.setHeader("authorization", "Bearer " + token->toUtf8());
    if (body) {
        request.setHeader("content-type", "application/json");
        request.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    }
    // An HttpFailure means that no HTTP answer was had and becomes status 0. Answers with an error
    // status arrive as ordinary results and are judged further down.
    return state::then(sendHttp(*this, std::move(request), {.timeout = timeout_}), this, [](QFuture<HttpAnswer> done) {
        HttpAnswer answer;
        try {
            answer = done.result();
        } catch (const HttpFailure& failure) {
            throw noAnswer(QString::fromUtf8(failure.what()));
        }
        QJsonObject json;
        // An empty body leaves an empty object, which is a valid success for calls that ignore the
        // content, such as logout. For me it fails later, in userOf, because "id" is missing.
        if (!answer.body.isEmpty()) {
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(answer.body, &error);
            if (document.isObject()) {
                json = document.object();
            } else if (answer.status >= 200 && answer.status < 300) {
                // A body that is not an object is refused only on success. With an error status,
                // say an HTML page with 502, json stays empty and the exception below carries
                // "HTTP_502" and "Erro 502".
                throw ApiException(answer.status, QStringLiteral("INVALID_RESPONSE"),
                                   QStringLiteral("resposta não é um objeto JSON"));
            }
        }
        if (answer.status >= 200 && answer.status < 300) return json;
        const QJsonValue code = json.value(QStringLiteral("code"));
        const QJsonValue message = json.value(QStringLiteral("message"));
        throw ApiException(answer.status,
                           code.isString() ? code.toString() : QStringLiteral("HTTP_") + QString::number(answer.status),
                           message.isString() ? message.toString()
                                              : QStringLiteral("Erro ") + QString::number(answer.status));
    });
}

QFuture<ApiUser> AuthApi::me(const QString& token) {
    return state::then(send("GET", QStringLiteral("/api/v1/me"), std::nullopt, token), this,
                       [](QFuture<QJsonObject> done) { return userOf(done.result()); });
}

QFuture<void> AuthApi::deleteAccount(const QString& token) {
    // waitForFinished rethrows a stored exception, so a refused deletion fails the returned
    // future; the JSON itself is dropped.
    return state::then(send("DELETE", QStringLiteral("/api/v1/me"), std::nullopt, token), this,
                       [](QFuture<QJsonObject> done) { done.waitForFinished(); });
}

QFuture<ApiUser> AuthApi::setPreferences(const QString& token, bool marketing) {
    return state::then(send("PATCH", QStringLiteral("/api/v1/me/preferences"),
                            QJsonObject{{QStringLiteral("marketing"), marketing}}, token),
                       this, [](QFuture<QJsonObject> done) { return userOf(done.result()); });
}

QFuture<TokenBundle> AuthApi::refresh(const QString& refreshToken) {
    return state::then(send("POST", QStringLiteral("/api/v1/auth/refresh"),
                            QJsonObject{{QStringLiteral("refreshToken"), refreshToken}}, std::nullopt),
                       this, [this](QFuture<QJsonObject> done) {
                           const QJsonObject json = done.result();
                           try {
                               // The clock is read when the answer is handled, not when the
                               // request was sent.
                               return TokenBundle::fromJson(json, clock_());
                           } catch (const std::invalid_argument& error) {
                               throw ApiException(200, QStringLiteral("INVALID_RESPONSE"), QString::fromUtf8(error.what()));
                           }
                       });
}

QFuture<void> AuthApi::logout(const QString& refreshToken) {
    return state::then(send("POST", QStringLiteral("/api/v1/auth/logout"),
                            QJsonObject{{QStringLiteral("refreshToken"), refreshToken}}, std::nullopt),
                       this, [](QFuture<QJsonObject> done) { done.waitForFinished(); });
}

}  // namespace brivon
