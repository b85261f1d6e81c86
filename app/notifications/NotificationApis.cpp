/*
 * Builds requests on the issuer's host, sends them through the client and turns the answers into
 * typed futures. The public methods choose verb, path, body and query, send() assembles the
 * request, answered() chains the reading, and replyOf() judges the status and gives the JSON
 * object. Device calls go through deviceRequest() and keep the status, while inbox and preference
 * calls read the object.
 */
#include "NotificationApis.h"

#include "auth/KelAuthException.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

namespace brivon {

namespace {

const QString engagePath = QStringLiteral("/engage/api/v1/me/");
const QString devicesPath = QStringLiteral("/api/v1/me/devices/");

// A failure of the exchange as the service's failure kinds.
template <class T, class F>
QFuture<T> answered(QFuture<HttpAnswer> exchange, F read) {
    // Taking the future rather than its value makes the continuation run for a failed exchange
    // too, so the failure can be translated here.
    return exchange.then(QtFuture::Launch::Sync, [read](QFuture<HttpAnswer> done) -> T {
        HttpAnswer answer;
        try {
            answer = done.result();
        } catch (const KelAuthException&) {
            // Passed on unchanged to keep its kind; the handler below would mark a failure as
            // network.
            throw;
        } catch (const std::exception& error) {
            throw KelAuthException(KelAuthError::network, QString::fromUtf8(error.what()));
        }
        // Outside the try on purpose of kind: what read throws, such as a rejected status from
        // replyOf(), reaches the future unchanged.
        return read(answer);
    });
}

}  // namespace

QJsonObject NotificationApis::replyOf(const HttpAnswer& answer, bool deviceRequest) {
    const int status = answer.status;
    // A 404 passes for device requests only: with deviceRequest it counts as success, while for
    // the inbox it ends as rejected. A 503 fails as network either way, and a 302 as rejected.
    const bool ok = (status >= 200 && status <= 299) || (deviceRequest && status == 404);
    if (!ok && status >= 500) throw KelAuthException(KelAuthError::network, QStringLiteral("HTTP %1").arg(status));
    if (!ok)
        throw KelAuthException(KelAuthError::rejected,
                               QStringLiteral("HTTP %1: %2").arg(status).arg(QString::fromUtf8(answer.body)));
    // The device requests give their status; their body is not read.
    if (deviceRequest || answer.body.trimmed().isEmpty()) return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(answer.body, &error);
    if (error.error != QJsonParseError::NoError)
        throw KelAuthException(KelAuthError::invalidResponse, QStringLiteral("resposta que não é JSON"));
    return document.isObject() ? document.object() : QJsonObject();
}

QFuture<HttpAnswer> NotificationApis::send(const QByteArray& method, const QString& path, const QJsonObject* body,
                                           const QList<std::pair<QString, QString>>& query) const {
    // The issuer gives scheme, host and port; its own path, query and fragment are replaced.
    QUrl url = issuer_;
    url.setPath(path);
    url.setFragment(QString());
    QUrlQuery items;
    // QUrlQuery expects encoded values and leaves a bare "+" alone, so each value is encoded
    // first; a "+" goes out as "%2B".
    for (const auto& [name, value] : query) items.addQueryItem(name, QString::fromUtf8(QUrl::toPercentEncoding(value)));
    // A null string removes the query altogether, where an empty one would leave a trailing "?".
    url.setQuery(items.isEmpty() ? QString() : items.query(QUrl::FullyEncoded), QUrl::StrictMode);
    HttpRequest request{.method = method, .url = url, .headers = {}, .body = {}};
    if (body) {
        request.setHeader("Content-Type", "application/json");
        // The body is serialised before send() returns, so callers may pass the address of a local
        // object.
        request.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    }
    return client_.send(request);
}

// Calls replyOf() just for its check of the status and drops the object; a 404 therefore reaches
// the caller as the value 404, not as a failure.
QFuture<int> NotificationApis::deviceRequest(const QByteArray& method, const QString& path, const QJsonObject* body) const {
    return answered<int>(send(method, path, body), [](const HttpAnswer& answer) {
        replyOf(answer, true);
        return answer.status;
    });
}

QFuture<int> NotificationApis::registerDevice(const QString& installationId, const QJsonObject& device) const {
    return deviceRequest("PUT", devicesPath + installationId, &device);
}

QFuture<int> NotificationApis::ping(const QString& installationId, qint64 foregroundSeconds) const {
    const QJsonObject body{{QStringLiteral("foregroundSeconds"), foregroundSeconds}};
    return deviceRequest("POST", devicesPath + installationId + QStringLiteral("/ping"), &body);
}

QFuture<int> NotificationApis::unregisterDevice(const QString& installationId) const {
    return deviceRequest("DELETE", devicesPath + installationId, nullptr);
}

QFuture<InboxPage> NotificationApis::inbox(const std::optional<QDateTime>& before) const {
    QList<std::pair<QString, QString>> query{{QStringLiteral("limit"), QStringLiteral("50")}};
    // Converted to UTC so that the text names one instant: 12:00 at +02:00 is sent as
    // 10:00:00.000Z.
    if (before) query.append({QStringLiteral("before"), before->toUTC().toString(Qt::ISODateWithMs)});
    return answered<InboxPage>(send("GET", engagePath + QStringLiteral("inbox"), nullptr, query),
                               [](const HttpAnswer& answer) { return InboxPage::fromJson(replyOf(answer, false)); });
}

QFuture<int> NotificationApis::inboxChange(const QString& action, bool all, const std::optional<QStringList>& ids) const {
    QJsonObject body;
    // Absent ids leave the key out, while an empty list is sent as an empty array.
    if (ids) body.insert(QStringLiteral("ids"), QJsonArray::fromStringList(*ids));
    if (all) body.insert(QStringLiteral("all"), true);
    return answered<int>(send("POST", engagePath + QStringLiteral("inbox/") + action, &body), [](const HttpAnswer& answer) {
        // A missing or non-numeric "unread", or an empty body, reads as 0.
        return static_cast<int>(replyOf(answer, false).value(QStringLiteral("unread")).toDouble());
    });
}

QFuture<NotificationPreferences> NotificationApis::preferences(const QString& lang) const {
    return answered<NotificationPreferences>(
        send("GET", engagePath + QStringLiteral("preferences"), nullptr, {{QStringLiteral("lang"), lang}}),
        [](const HttpAnswer& answer) { return NotificationPreferences::fromJson(replyOf(answer, false)); });
}

QFuture<NotificationPreferences> NotificationApis::updatePreferences(const QJsonObject& body,
                                                                     const std::optional<QString>& lang) const {
    QList<std::pair<QString, QString>> query;
    if (lang) query.append({QStringLiteral("lang"), *lang});
    return answered<NotificationPreferences>(
        send("PUT", engagePath + QStringLiteral("preferences"), &body, query),
        [](const HttpAnswer& answer) { return NotificationPreferences::fromJson(replyOf(answer, false)); });
}

}  // namespace brivon
