#pragma once

#include "AuthState.h"
#include "state/Notifier.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QString>

#include <optional>

namespace brivon {

class AppleSignIn;
class AuthApi;
class KelAuth;
class SessionStore;

// The account's one source of truth. It restores the session at start, signs in through the
// platform sign-in (browser or Apple), loads the profile from the product API, signs out, deletes
// the account, changes the marketing choice and hands out the product API's bearer token. A
// legacy session of the product API is kept alive until the user signs in with the platform.
// Without an identity service there is nothing to sign in to: the state is signed out.
class AuthController : public state::Notifier<AuthState> {
public:
    static inline const QString userKey = QStringLiteral("auth.user");
    static inline const QString refreshKey = QStringLiteral("auth.refresh");
    static inline const QString accessKey = QStringLiteral("auth.access");
    static inline const QString expiresKey = QStringLiteral("auth.expires");
    static inline const QString pendingEmailKey = QStringLiteral("auth.pendingEmail");

    AuthController();
    ~AuthController() override;

    // False when no identity service is configured.
    bool isSignInAvailable() const;
    // languageCode is the interface's ("pt", "es", "it", "en"); failures reach the caller.
    QFuture<void> signIn(const QString& languageCode);
    QFuture<void> signInWithApple(const QString& languageCode);
    // Ends a browser sign-in that waits for the browser, as cancelled.
    void cancelSignIn();
    bool isWaitingForBrowser() const;

    QFuture<void> signOut();
    QFuture<void> deleteAccount();
    QFuture<void> setMarketing(bool marketing);
    QFuture<void> refreshProfile();
    // The product API's bearer token; none while signed out or when it cannot be had.
    QFuture<std::optional<QString>> accessToken();

protected:
    AuthState build(state::Ref& ref) override;

private:
    struct Legacy {
        QString refreshToken;
        std::optional<QString> accessToken;
        std::optional<QDateTime> expiresAt;
    };

    KelAuth& kel() const;
    AuthApi& api() const;
    SessionStore& session() const;
    ApiUser userFromClaims() const;

    QFuture<void> restore();
    QFuture<std::optional<QString>> legacyToken();
    QFuture<void> endLegacy();
    QFuture<void> afterSignIn();
    QFuture<void> loadProfile(bool strict);
    QFuture<void> publishProfile(const ApiUser& user);
    void onKelChanged();

    std::optional<Legacy> legacy_;
    // Owns every continuation and connection, so that none outlives the controller.
    QObject context_;
};

// The sign-in page's language for an interface language: "pt" gives "pt-BR"; "es" and "it"
// stay; anything else gives "en".
QString kelLocale(const QString& languageCode);

// Reading it the first time creates the controller, which starts restoring the session.
extern const state::NotifierProvider<AuthController> authProvider;

}  // namespace brivon
