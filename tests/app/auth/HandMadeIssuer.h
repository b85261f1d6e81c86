#pragma once

// An identity service and product API on one loopback server, whose answers the test writes by
// hand: discovery, the token endpoint and the product API's account paths.
#include "AccountWorld.h"
#include "LoopbackHttpServer.h"

#include <QJsonObject>

namespace brivon::testing {

class HandMadeIssuer {
public:
    // The token endpoint's answer to each request.
    std::function<HttpReply(const HttpCall&)> token = [](const HttpCall&) { return HttpReply{.status = 500}; };
    // The product API's answer to each request under "/api/".
    std::function<HttpReply(const HttpCall&)> api = [](const HttpCall&) { return HttpReply{.status = 404}; };
    bool endSession = true;

    HandMadeIssuer() {
        server.answer = [this](const HttpCall& call) {
            if (call.path() == "/.well-known/openid-configuration") {
                QJsonObject document{{"issuer", issuer()},
                                     {"authorization_endpoint", issuer() + "/authorize?prompt=login"},
                                     {"token_endpoint", issuer() + "/token"}};
                if (endSession) document.insert("end_session_endpoint", issuer() + "/logout");
                return HttpReply::json(200, QJsonDocument(document).toJson());
            }
            if (call.path() == "/token") return token(call);
            if (call.path().startsWith("/api/")) return api(call);
            return HttpReply{.status = 404};
        };
    }

    QString issuer() const { return server.base(); }
    // Answers each code exchange with valid tokens for the sign-in that `world` opened.
    void answerSignIns(AccountWorld& world) {
        token = [this, &world](const HttpCall&) {
            return tokens(unsignedJwt(idClaims(world.browser.openedParameter("nonce"))));
        };
    }
    std::vector<HttpCall> tokenCalls() const { return server.callsTo("/token"); }

    // An ID token of this service for the app's client, valid for an hour.
    QJsonObject idClaims(const QString& nonce) const {
        return {{"iss", issuer()},
                {"aud", "brivon-app"},
                {"sub", "user-7"},
                {"email", "bia@example.test"},
                {"name", "Bia"},
                {"locale", "es-AR"},
                {"nonce", nonce},
                {"exp", QDateTime::currentSecsSinceEpoch() + 3600}};
    }
    static HttpReply tokens(const QString& idToken, std::optional<int> expiresIn = 3600,
                            std::optional<QString> refresh = QStringLiteral("refresh-1")) {
        QJsonObject answer{{"access_token", "access-" + QString::number(++issued())}, {"token_type", "Bearer"}};
        if (!idToken.isEmpty()) answer.insert("id_token", idToken);
        if (expiresIn) answer.insert("expires_in", *expiresIn);
        if (refresh) answer.insert("refresh_token", *refresh);
        return HttpReply::json(200, QJsonDocument(answer).toJson());
    }

    LoopbackHttpServer server;

private:
    static int& issued() {
        static int count = 0;
        return count;
    }
};

// Tokens as a sign-in of the hand-made service leaves them in the keyring, expiring in
// `expiresIn` seconds.
inline void storeSignedIn(const HandMadeIssuer& issuer, qint64 expiresIn, std::optional<QString> refresh = QStringLiteral("refresh-0")) {
    QJsonObject claims = issuer.idClaims(QStringLiteral("n"));
    QJsonObject tokens{{"access_token", "access-0"},
                       {"expires_at", QDateTime::currentDateTimeUtc().addSecs(expiresIn).toString(Qt::ISODateWithMs)},
                       {"id_token", unsignedJwt(claims)}};
    if (refresh) tokens.insert("refresh_token", *refresh);
    AccountWorld::store(SessionTokenStore::key, QString::fromUtf8(QJsonDocument(tokens).toJson()));
}

}  // namespace brivon::testing
