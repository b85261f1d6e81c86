#pragma once

// The platform's statistics and notifications against one loopback server that plays the
// identity service (discovery, tokens), its insights API, its device paths and its inbox, with
// the sign-in's tokens in the keyring of tests/env.
#include "HandMadeIssuer.h"

#include "notifications/KelNotifications.h"

#include <QJsonArray>

namespace brivon::testing {

// An inbox item as the server sends it, created `minutesAgo` before now.
inline QJsonObject inboxItemJson(const QString& id, bool read = false, int minutesAgo = 0) {
    QJsonObject item{{"id", id},
                     {"category", "news"},
                     {"title", "Title " + id},
                     {"body", "Body of " + id},
                     {"createdAt", QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo).toString(Qt::ISODateWithMs)}};
    if (read) item.insert("readAt", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    return item;
}

inline QJsonObject bodyOf(const HttpCall& call) {
    return QJsonDocument::fromJson(call.body).object();
}

inline HttpReply inboxReply(const QJsonArray& items, int unread, const QString& nextBefore = {}) {
    QJsonObject page{{"items", items}, {"unread", unread}};
    if (!nextBefore.isEmpty()) page.insert("nextBefore", nextBefore);
    return HttpReply::json(200, QJsonDocument(page).toJson());
}

// Tokens of a sign-in of the hand-made service for the user `sub`.
inline void storeSignedInAs(const HandMadeIssuer& issuer, const QString& sub) {
    QJsonObject claims = issuer.idClaims(QStringLiteral("n"));
    claims["sub"] = sub;
    const QJsonObject tokens{{"access_token", "access-" + sub},
                             {"refresh_token", "refresh-" + sub},
                             {"expires_at", QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODateWithMs)},
                             {"id_token", unsignedJwt(claims)}};
    AccountWorld::store(SessionTokenStore::key, QString::fromUtf8(QJsonDocument(tokens).toJson()));
}

class PlatformWorld {
public:
    // The inbox and preference paths under "/engage/".
    std::function<HttpReply(const HttpCall&)> engage = [](const HttpCall&) { return inboxReply({}, 0); };
    // "/api/v1/me/devices/...".
    std::function<HttpReply(const HttpCall&)> devices = [](const HttpCall&) { return HttpReply::json(200, "{}"); };
    // "/insights/...".
    std::function<HttpReply(const HttpCall&)> insights = [](const HttpCall&) { return HttpReply::json(200, "{}"); };

    // Signed in as `sub` unless it is empty.
    explicit PlatformWorld(const QString& sub = QStringLiteral("user-7")) {
        AccountWorld::clearKeyring();
        auto identity = issuer.server.answer;
        issuer.server.answer = [this, identity](const HttpCall& call) {
            const QString path = call.path();
            if (path.startsWith("/engage/")) return engage(call);
            if (path.startsWith("/api/v1/me/devices/")) return devices(call);
            if (path.startsWith("/insights/")) return insights(call);
            return identity(call);
        };
        if (!sub.isEmpty()) storeSignedInAs(issuer, sub);
        // Refreshes (after the clock moved on, or a 401) give fresh tokens of the same user.
        issuer.token = [this, sub](const HttpCall&) {
            QJsonObject claims = issuer.idClaims(QStringLiteral("n"));
            claims["sub"] = sub;
            claims["exp"] = QDateTime::currentSecsSinceEpoch() + world->clockOffset + 3600;
            return HandMadeIssuer::tokens(unsignedJwt(claims));
        };
        world = std::make_unique<AccountWorld>(issuer.issuer());
        await(world->kel().restore());
    }
    ~PlatformWorld() { AccountWorld::clearKeyring(); }

    KelNotifications& notifications() { return *world->container->read(kelNotificationsProvider); }
    PreferenceStore& preferences() { return *world->container->read(preferenceStoreProvider); }
    std::vector<HttpCall> callsStartingWith(const QString& prefix) const {
        std::vector<HttpCall> found;
        for (const HttpCall& call : issuer.server.calls)
            if (call.path().startsWith(prefix)) found.push_back(call);
        return found;
    }
    // Method and path of every call to the notification paths, in order.
    QStringList notificationCalls() const {
        QStringList calls;
        for (const HttpCall& call : issuer.server.calls)
            if (call.path().startsWith("/engage/") || call.path().startsWith("/api/v1/me/devices/"))
                calls << QString::fromLatin1(call.method) + u' ' + call.path();
        return calls;
    }

    HandMadeIssuer issuer;
    std::unique_ptr<AccountWorld> world;
};

}  // namespace brivon::testing
