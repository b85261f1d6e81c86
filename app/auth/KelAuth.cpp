/*
 * Keeps the current tokens and the user derived from them, and runs the asynchronous steps that
 * change both. A browser sign-in goes from authorize URL to callback to code exchange to ID token
 * check, and ends in the same adoption step as the Apple exchange. Access tokens are handed out
 * from memory or after a refresh that concurrent callers share. New tokens are written to the
 * store before they become current, and sign-out clears the store and the memory before the
 * browser is asked to end the remote session.
 */
#include "KelAuth.h"

#include "JwtClaims.h"
#include "KelAuthException.h"
#include "KelHttpClient.h"
#include "SessionStore.h"
#include "SessionTokenStore.h"
#include "WebAuth2Browser.h"
#include "WebAuthFlowError.h"
#include "platform/HostMessenger.h"
#include "platform/UrlOpener.h"
#include "state/Chain.h"
#include "state/WhenFinished.h"

#include <QJsonArray>
#include <QUrlQuery>

namespace brivon {

const state::Provider<std::shared_ptr<WebAuth2Browser>> webAuthBrowserProvider{"webAuthBrowser", [](state::Ref& ref) {
    return std::make_shared<WebAuth2Browser>(ref.read(urlOpenerProvider), ref.read(hostMessengerProvider));
}};

const state::Provider<std::shared_ptr<KelAuth>> kelAuthProvider{"kelAuth", [](state::Ref& ref) {
    return std::make_shared<KelAuth>(ref.read(kelAuthConfigProvider),
                                     std::make_shared<SessionTokenStore>(ref.read(sessionStoreProvider)),
                                     ref.read(webAuthBrowserProvider), ref.read(clockProvider));
}};

namespace {

// Allowance for a local clock that runs ahead of the issuer's. With "exp" at 1000 the ID token
// still passes at 1059 and is refused from 1060 on.
constexpr qint64 clockSkewSeconds = 60;

// Lets issuers that differ only by one final slash compare as equal.
QString withoutTrailingSlash(const QString& url) {
    return url.endsWith(u'/') ? url.chopped(1) : url;
}

// The "aud" claim may be one string or an array of them; an array holds when the client is among
// its entries. An absent claim is neither, so it fails.
bool audienceHolds(const QJsonValue& audience, const QString& clientId) {
    if (audience.isString()) return audience.toString() == clientId;
    return audience.isArray() && audience.toArray().contains(QJsonValue(clientId));
}

}  // namespace

KelAuth::KelAuth(KelAuthConfig config, std::shared_ptr<TokenStore> store, std::shared_ptr<WebAuth2Browser> browser,
                 Clock clock, std::chrono::milliseconds timeout)
    : config_(std::move(config)), store_(std::move(store)), browser_(std::move(browser)), clock_(std::move(clock)),
      oidc_(config_, clock_, timeout) {}

KelAuth::~KelAuth() = default;

KelHttpClient KelAuth::authenticatedClient() {
    return KelHttpClient(*this);
}

// Tokens and user are replaced together before the signal, so a slot that reads either sees a
// matching pair. The signal goes out without comparing old and new values.
void KelAuth::setCurrent(std::optional<KelTokens> tokens) {
    tokens_ = std::move(tokens);
    user_ = tokens_ ? std::optional<KelUser>(KelUser::of(*tokens_)) : std::nullopt;
    emit changed();
}

QFuture<KelUser> KelAuth::adopt(const KelTokens& tokens) {
    return state::then(store_->write(tokens), this, [this, tokens](QFuture<void> written) {
        // Rethrows a failed write, so tokens that could not be stored never become current and the
        // caller gets the store's failure.
        written.waitForFinished();
        setCurrent(tokens);
        return *user_;
    });
}

// The ID token must be this sign-in's: its nonce, our issuer and client, not expired.
void KelAuth::checkIdToken(const KelTokens& tokens, const QString& nonce) const {
    const QJsonObject claims = jwtClaims(tokens.idToken);
    const QJsonValue claimed = claims.value(QStringLiteral("nonce"));
    // A missing or unreadable ID token yields no claims at all, so it is already refused here.
    if (!claimed.isString() || claimed.toString() != nonce)
        throw KelAuthException(KelAuthError::invalidResponse, QStringLiteral("nonce"));
    const QJsonValue issuer = claims.value(QStringLiteral("iss"));
    if (!issuer.isString() || withoutTrailingSlash(issuer.toString()) != withoutTrailingSlash(config_.issuer.toString()))
        throw KelAuthException(KelAuthError::invalidResponse, QStringLiteral("iss"));
    if (!audienceHolds(claims.value(QStringLiteral("aud")), config_.clientId))
        throw KelAuthException(KelAuthError::invalidResponse, QStringLiteral("aud"));
    const QJsonValue expires = claims.value(QStringLiteral("exp"));
    if (!expires.isDouble() ||
        static_cast<qint64>(expires.toDouble()) <= clock_().toSecsSinceEpoch() - clockSkewSeconds)
        throw KelAuthException(KelAuthError::invalidResponse, QStringLiteral("exp"));
}

// Chains three steps: open the authorize URL, turn the callback into a code and exchange it, then
// check and adopt the tokens. The same PKCE values and redirect go through the whole chain,
// because the callback's state, the code exchange and the ID token's nonce are each matched
// against what this call generated.
QFuture<KelUser> KelAuth::signIn(const QString& uiLocale) {
    const Pkce pkce = Pkce::generate();
    const QUrl redirect = browser_->prepareRedirect(config_.redirectUri);
    auto called = state::then(oidc_.authorizeUrl(pkce, redirect, uiLocale), this,
                              [this, redirect](QFuture<QUrl> url) { return browser_->open(url.result(), redirect); });
    auto exchanged = state::then(called, this, [this, pkce, redirect](QFuture<QUrl> done) {
        QUrl callback;
        try {
            callback = done.result();
        } catch (const WebAuthFlowError& error) {
            // The browser flow marks a cancellation only in its text, so that text decides; other
            // flow failures pass on with their own type.
            if (QString::fromUtf8(error.what()).contains(QLatin1String("CANCELED")))
                throw KelAuthException(KelAuthError::cancelled);
            throw;
        }
        const QUrlQuery query(callback);
        // Checked before the error parameter, so even an error answer counts only when it belongs
        // to this sign-in.
        if (query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != pkce.state)
            throw KelAuthException(KelAuthError::invalidResponse, QStringLiteral("state"));
        if (query.hasQueryItem(QStringLiteral("error"))) {
            const QString error = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
            throw KelAuthException(error == QLatin1String("access_denied") ? KelAuthError::cancelled : KelAuthError::rejected,
                                   error);
        }
        const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        if (code.isEmpty()) throw KelAuthException(KelAuthError::invalidResponse, QStringLiteral("sem code"));
        return oidc_.exchangeCode(code, pkce, redirect);
    });
    return state::then(exchanged, this, [this, nonce = pkce.nonce](QFuture<KelTokens> done) {
        const KelTokens tokens = done.result();
        // Must come before adoption: a throw here leaves the store and the current tokens as they
        // were.
        checkIdToken(tokens, nonce);
        return adopt(tokens);
    });
}

QFuture<KelUser> KelAuth::exchangeAppleIdentityToken(const QString& identityToken, const std::optional<QString>& givenName,
                                                     const std::optional<QString>& familyName, const QString& locale) {
    return state::then(oidc_.exchangeAppleIdentityToken(identityToken, givenName, familyName, locale), this,
                       [this](QFuture<KelTokens> done) { return adopt(done.result()); });
}

// Signed out gives an empty optional rather than a failure. A token with enough life left is
// returned at once; otherwise the caller waits for the shared refresh and receives its failure if
// it has one.
QFuture<std::optional<QString>> KelAuth::accessToken(bool forceRefresh) {
    if (!tokens_) return QtFuture::makeReadyFuture(std::optional<QString>());
    if (!forceRefresh && !tokens_->expiresWithin(clock_()))
        return QtFuture::makeReadyFuture(std::optional<QString>(tokens_->accessToken));
    return state::then(sharedRefresh(), this,
                       [](QFuture<KelTokens> done) { return std::optional<QString>(done.result().accessToken); });
}

// While a refresh is pending, later callers join it. Three requests that find the token expiring
// together cause one call to the identity service, not three. The slot is emptied on success and
// on failure alike, so the next need starts anew.
QFuture<KelTokens> KelAuth::sharedRefresh() {
    if (!refreshing_) {
        refreshing_ = refreshOnce();
        state::whenFinished(*refreshing_, this, [this](QFuture<KelTokens>) { refreshing_.reset(); });
    }
    // Each caller follows the one refresh on its own watcher.
    return state::then(*refreshing_, this, [](QFuture<KelTokens> done) { return done.result(); });
}

// Needs current tokens, which accessToken() has checked. The copy taken here is what the answer is
// later compared with, to notice that the tokens changed while the request ran.
QFuture<KelTokens> KelAuth::refreshOnce() {
    const KelTokens current = *tokens_;
    if (!current.refreshToken)
        return state::then(signOutLocally(), this, [](QFuture<void> done) -> KelTokens {
            done.waitForFinished();
            throw KelAuthException(KelAuthError::sessionExpired, QStringLiteral("sem refresh token"));
        });
    return state::then(oidc_.refresh(current), this, [this, current](QFuture<KelTokens> done) -> QFuture<KelTokens> {
        KelTokens fresh;
        try {
            fresh = done.result();
        } catch (const KelAuthException& error) {
            // Only a refused refresh of the tokens still in use ends the session. A network
            // failure keeps the user signed in, and a refusal of tokens since replaced must not
            // sign out their successors.
            if (error.kind() != KelAuthError::sessionExpired || tokens_ != current) throw;
            return state::then(signOutLocally(), this, [failure = std::current_exception()](QFuture<void> out) -> KelTokens {
                out.waitForFinished();
                std::rethrow_exception(failure);
            });
        }
        // A sign-in or sign-out while the request ran wins over its answer.
        if (tokens_ != current) {
            // After a newer sign-in the waiting callers get its tokens; after a sign-out there are
            // none to give, so they fail.
            if (tokens_) return QtFuture::makeReadyFuture(*tokens_);
            throw KelAuthException(KelAuthError::sessionExpired);
        }
        return state::then(store_->write(fresh), this, [this, fresh](QFuture<void> written) {
            written.waitForFinished();
            setCurrent(fresh);
            return fresh;
        });
    });
}

QFuture<void> KelAuth::signOutLocally() {
    return state::then(store_->clear(), this, [this](QFuture<void> cleared) {
        // Comes before the store's result is looked at, so the memory is cleared even when
        // clearing the store failed; that failure is then passed on.
        setCurrent(std::nullopt);
        cleared.waitForFinished();
    });
}

// Runs the hook at `next` and calls itself with the following index once that one has finished, so
// hooks never overlap. The list is passed by value, so a hook added meanwhile waits for the next
// sign-out.
QFuture<void> KelAuth::runBeforeSignOut(std::vector<BeforeSignOut> hooks, std::size_t next) {
    if (next >= hooks.size()) return QtFuture::makeReadyFuture();
    QFuture<void> ran;
    try {
        ran = hooks[next]();
    } catch (...) {
        // A hook that throws before returning a future is treated as one that has finished.
        ran = QtFuture::makeReadyFuture();
    }
    return state::then(ran, this, [this, hooks = std::move(hooks), next](QFuture<void> done) mutable {
        try {
            done.waitForFinished();
        } catch (...) {
        }
        return runBeforeSignOut(std::move(hooks), next + 1);
    });
}

QFuture<void> KelAuth::signOut(bool withEndSession) {
    return state::then(runBeforeSignOut(beforeSignOut_, 0), this, [this, withEndSession](QFuture<void>) {
        // Read after the hooks, which may have refreshed the tokens, and before the local
        // sign-out, which drops them.
        const std::optional<QString> idToken = tokens_ ? tokens_->idToken : std::nullopt;
        return state::then(signOutLocally(), this, [this, withEndSession, idToken](QFuture<void> done) {
            done.waitForFinished();
            return withEndSession && idToken ? endSession(*idToken) : QtFuture::makeReadyFuture();
        });
    });
}

// By now the local sign-out is done, so a failure to get the URL or to open it is swallowed.
// Without a URL there is nothing to open and the step simply completes.
QFuture<void> KelAuth::endSession(const QString& idToken) {
    return state::then(oidc_.endSessionUrl(idToken), this, [this](QFuture<std::optional<QUrl>> done) {
        std::optional<QUrl> url;
        try {
            url = done.result();
        } catch (const KelAuthException&) {
            return QtFuture::makeReadyFuture();
        }
        if (!url) return QtFuture::makeReadyFuture();
        return state::then(browser_->openEndSession(*url, config_.postLogoutRedirectUri), this, [](QFuture<void> opened) {
            try {
                opened.waitForFinished();
            } catch (const std::exception&) {
            }
        });
    });
}

QFuture<void> KelAuth::restore() {
    // An empty store makes the state signed out and still emits the signal; a failed read throws
    // first and changes nothing.
    return state::then(store_->read(), this, [this](QFuture<std::optional<KelTokens>> done) { setCurrent(done.result()); });
}

}  // namespace brivon
