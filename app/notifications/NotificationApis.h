#pragma once

#include "InboxPage.h"
#include "NotificationPreferences.h"
#include "auth/KelHttpClient.h"

#include <QFuture>
#include <QJsonObject>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace brivon {

// The notification service's requests to the identity service's host, through the platform
// sign-in's client. Answers 200..299 succeed (and 404 for the device requests, which give their
// status); 500 and above and transport failures fail with KelAuthException of kind network,
// other answers with kind rejected and "HTTP <status>: <body>".
class NotificationApis {
public:
    NotificationApis(KelHttpClient client, QUrl issuer) : client_(std::move(client)), issuer_(std::move(issuer)) {}

    QFuture<int> registerDevice(const QString& installationId, const QJsonObject& device) const;
    QFuture<int> ping(const QString& installationId, qint64 foregroundSeconds) const;
    QFuture<int> unregisterDevice(const QString& installationId) const;
    // 50 items, older than `before` when given.
    QFuture<InboxPage> inbox(const std::optional<QDateTime>& before = std::nullopt) const;
    // "read" or "delete"; gives the server's unread count.
    QFuture<int> inboxChange(const QString& action, bool all, const std::optional<QStringList>& ids) const;
    QFuture<NotificationPreferences> preferences(const QString& lang) const;
    QFuture<NotificationPreferences> updatePreferences(const QJsonObject& body, const std::optional<QString>& lang) const;

    // The reply object of an answer by the rules above; an empty body or JSON that is not an
    // object is an empty object, a body that is not JSON fails.
    static QJsonObject replyOf(const HttpAnswer& answer, bool deviceRequest);

private:
    QFuture<HttpAnswer> send(const QByteArray& method, const QString& path, const QJsonObject* body = nullptr,
                             const QList<std::pair<QString, QString>>& query = {}) const;
    QFuture<int> deviceRequest(const QByteArray& method, const QString& path, const QJsonObject* body) const;

    KelHttpClient client_;
    QUrl issuer_;
};

}  // namespace brivon
