#pragma once

// The account services of one main engine as the tests run them: a preference file of their own
// naming the identity service and the product API, the engine's channels with the test playing
// the host, the user's browser played by the test, a clock the test moves on, and the secrets in
// the keyring of tests/env.
#include "TestSupport.h"

#include "auth/AuthController.h"
#include "auth/KelAuth.h"
#include "auth/SessionTokenStore.h"
#include "auth/WebAuth2Browser.h"
#include "platform/Clock.h"
#include "platform/HostMessenger.h"
#include "platform/UrlOpener.h"
#include "settings/PreferenceStore.h"
#include "settings/ServiceAddresses.h"
#include "state/Container.h"
#include "storage/SecureStore.h"
#include "uiengine/MethodChannel.h"
#include "uiengine/UiEngine.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QUrlQuery>

namespace brivon::testing {

// The error of type `Error` the future ends with; nothing when it ends otherwise.
template <class Error, class T>
std::optional<Error> failureOf(QFuture<T> future, std::chrono::milliseconds timeout = hangBound) {
    try {
        await(future, timeout);
    } catch (const Error& error) {
        return error;
    }
    return std::nullopt;
}

inline const QStringList accountKeys{
    SessionTokenStore::key,          AuthController::userKey,    AuthController::refreshKey,
    AuthController::accessKey,       AuthController::expiresKey, AuthController::pendingEmailKey,
};

// The user's browser: it records every page it is asked to open and, when told to follow, goes
// through the page's redirects (the identity service logs the test account in by itself) and
// hands the final URL to the program, as the desktop entry does.
class TestBrowser {
public:
    bool follow = true;
    QList<QUrl> opened;
    // Pages that ended somewhere other than the program.
    QStringList strayPages;

    explicit TestBrowser(const ui::Messenger& host) : channel_(QStringLiteral("app.brivon/auth"), host) {}

    UrlOpener opener() {
        return [this](const QUrl& url) {
            opened.append(url);
            if (follow) go(url, 0);
            return true;
        };
    }

    // What the desktop entry does with a redirect to the program.
    void handBack(const QUrl& redirect) {
        channel_.invokeMethod(QStringLiteral("redirect"), redirect.toString(QUrl::FullyEncoded), {});
    }

    // The last opened page's query parameter.
    QString openedParameter(const QString& name) const {
        return QUrlQuery(opened.last()).queryItemValue(name, QUrl::FullyDecoded);
    }

private:
    void go(const QUrl& url, int hops) {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply = network_.get(request);
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, url, hops] {
            reply->deleteLater();
            const QByteArray location = reply->rawHeader("Location");
            if (location.isEmpty() || hops > 20) {
                strayPages.append(url.toString() + QStringLiteral(" → ") + QString::fromUtf8(reply->readAll().left(300)));
                return;
            }
            const QUrl next = url.resolved(QUrl::fromEncoded(location));
            if (next.scheme() == QLatin1String("app.brivon.brivon"))
                handBack(next);
            else
                go(next, hops + 1);
        });
    }

    QNetworkAccessManager network_;
    ui::MethodChannel channel_;
};

class AccountWorld {
public:
    explicit AccountWorld(const QString& issuer, const QString& apiBase = {}, std::vector<state::Override> more = {}) {
        EXPECT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) << "run through tests/env/with-testenv.sh keyring";
        preferences_ = std::make_shared<PreferenceStore>(folder_.filePath(QStringLiteral("preferences.ini")));
        if (!issuer.isEmpty()) preferences_->setText(ServiceAddresses::kelIssuerKey, issuer);
        if (!apiBase.isEmpty()) preferences_->setText(ServiceAddresses::apiBaseUrlKey, apiBase);
        more.push_back(preferenceStoreProvider.overrideWithValue(preferences_));
        more.push_back(hostMessengerProvider.overrideWithValue(engine.appMessenger()));
        more.push_back(urlOpenerProvider.overrideWithValue(browser.opener()));
        more.push_back(clockProvider.overrideWithValue([this] { return QDateTime::currentDateTimeUtc().addSecs(clockOffset); }));
        container = std::make_unique<state::Container>(std::move(more));
    }

    // Nothing of an earlier test stays in the keyring.
    static void clearKeyring() {
        KeychainSecureStore secure;
        for (const QString& key : accountKeys) await(secure.remove(key));
    }
    static std::optional<QString> stored(const QString& key) { return await(KeychainSecureStore().read(key)); }
    static void store(const QString& key, const QString& value) { await(KeychainSecureStore().write(key, value)); }
    static std::optional<QJsonObject> storedTokens() {
        const auto text = stored(SessionTokenStore::key);
        if (!text) return std::nullopt;
        return QJsonDocument::fromJson(text->toUtf8()).object();
    }

    KelAuth& kel() { return *container->read(kelAuthProvider); }
    AuthController& controller() { return container->notifier(authProvider); }
    AuthState state() { return container->read(authProvider); }
    // Reads the account state, which starts the restore, and waits for its end.
    AuthState restored() {
        EXPECT_TRUE(runUntil([&] { return state().kind != AuthState::Kind::loading; }));
        return state();
    }

    // The user's browser comes back from the page a waiting sign-in opened, to its callback
    // with `query` and the page's state.
    void browserReturns(const QString& query = QStringLiteral("code=c")) {
        EXPECT_TRUE(runUntil([&] { return kel().browser().isWaiting(); }));
        browser.handBack(QUrl("app.brivon.brivon://oauth/callback?" + query + "&state=" + browser.openedParameter("state")));
    }

    // Seconds the app's clock is ahead of the real one.
    qint64 clockOffset = 0;
    ui::UiEngine engine{QStringLiteral("main"), {}};
    TestBrowser browser{engine.hostMessenger()};
    std::unique_ptr<state::Container> container;

private:
    QTemporaryDir folder_;
    std::shared_ptr<PreferenceStore> preferences_;
};

// A JSON web token with these claims and a signature nobody checks.
inline QString unsignedJwt(const QJsonObject& claims) {
    const auto part = [](const QByteArray& bytes) {
        return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    return QString::fromLatin1(part(R"({"alg":"none"})") + '.' + part(QJsonDocument(claims).toJson(QJsonDocument::Compact)) +
                               ".sig");
}

}  // namespace brivon::testing
