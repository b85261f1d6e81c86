#pragma once

#include "KelAccountLinks.h"
#include "KelAuthConfig.h"
#include "KelTokens.h"
#include "KelUser.h"
#include "OidcClient.h"
#include "platform/Clock.h"
#include "state/Provider.h"

#include <QFuture>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brivon {

class KelHttpClient;
class TokenStore;
class WebAuth2Browser;

// The platform sign-in: the browser flow with PKCE, the Apple identity token exchange, the
// tokens in the token store, one shared refresh shortly before the access token expires, and the
// end of the session at the identity service. `changed` is emitted once for every change of the
// current tokens. Failures are KelAuthException, except other failures of the browser flow and
// of the token store. UI thread only.
class KelAuth : public QObject {
    Q_OBJECT

public:
    using BeforeSignOut = std::function<QFuture<void>()>;

    KelAuth(KelAuthConfig config, std::shared_ptr<TokenStore> store, std::shared_ptr<WebAuth2Browser> browser,
            Clock clock, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    ~KelAuth() override;

    const KelAuthConfig& config() const { return config_; }
    WebAuth2Browser& browser() const { return *browser_; }

    // uiLocale goes to the sign-in page as "ui_locales".
    QFuture<KelUser> signIn(const QString& uiLocale);
    QFuture<KelUser> exchangeAppleIdentityToken(const QString& identityToken, const std::optional<QString>& givenName,
                                                const std::optional<QString>& familyName, const QString& locale);
    // None while signed out; refreshed first when it expires within 60 seconds, or when forced.
    QFuture<std::optional<QString>> accessToken(bool forceRefresh = false);
    // Never fails because of the identity service: the local sign-out always happens.
    QFuture<void> signOut(bool endSession = true);
    // Makes the stored tokens current, as they are.
    QFuture<void> restore();

    KelHttpClient authenticatedClient();
    KelAccountLinks accountLinks() const { return KelAccountLinks::on(config_.accountBase()); }

    bool hasTokens() const { return tokens_.has_value(); }
    const std::optional<KelUser>& user() const { return user_; }
    // Run by signOut, in the order added, before anything is cleared; their failures are ignored.
    void addBeforeSignOut(BeforeSignOut hook) { beforeSignOut_.push_back(std::move(hook)); }

signals:
    void changed();

private:
    QFuture<KelUser> adopt(const KelTokens& tokens);
    void setCurrent(std::optional<KelTokens> tokens);
    void checkIdToken(const KelTokens& tokens, const QString& nonce) const;
    QFuture<KelTokens> sharedRefresh();
    QFuture<KelTokens> refreshOnce();
    QFuture<void> signOutLocally();
    QFuture<void> runBeforeSignOut(std::vector<BeforeSignOut> hooks, std::size_t next);
    QFuture<void> endSession(const QString& idToken);

    KelAuthConfig config_;
    std::shared_ptr<TokenStore> store_;
    std::shared_ptr<WebAuth2Browser> browser_;
    Clock clock_;
    OidcClient oidc_;
    std::optional<KelTokens> tokens_;
    std::optional<KelUser> user_;
    std::optional<QFuture<KelTokens>> refreshing_;
    std::vector<BeforeSignOut> beforeSignOut_;
};

// The engine's one sign-in, with the app's configuration and its tokens under "kel.tokens".
extern const state::Provider<std::shared_ptr<KelAuth>> kelAuthProvider;
// The system browser flow, fed by the engine's "app.brivon/auth" channel.
extern const state::Provider<std::shared_ptr<WebAuth2Browser>> webAuthBrowserProvider;

}  // namespace brivon
