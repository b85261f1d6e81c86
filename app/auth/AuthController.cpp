/*
 * Drives the account state over two kinds of session: the platform's, held by KelAuth, and a
 * legacy one in legacy_, which supplies the bearer token for as long as it is set. build queues
 * restore, which picks the session; sign-in, profile loading and sign-out are chains of futures
 * that publish through setState. The user is also cached in the session store under userKey, so a
 * later start can show it before the API answers. Because other calls can run between two links of
 * a chain, continuations compare legacy_ or the state again before they act on a late answer.
 */
#include "AuthController.h"

#include "ApiException.h"
#include "AppleSignIn.h"
#include "AuthApi.h"
#include "KelAuth.h"
#include "KelAuthException.h"
#include "SessionStore.h"
#include "WebAuth2Browser.h"
#include "notifications/KelNotifications.h"
#include "platform/Clock.h"
#include "state/Chain.h"

#include <QDebug>
#include <QJsonDocument>
#include <QMetaObject>

namespace brivon {

const state::NotifierProvider<AuthController> authProvider{"auth"};

namespace {

constexpr qint64 legacyMarginSeconds = 60;

// Text that is not a JSON object, or that fromJson refuses, counts as no cached user, so a damaged
// cache does not make restore fail.
std::optional<ApiUser> cachedUser(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    if (!document.isObject()) return std::nullopt;
    try {
        return ApiUser::fromJson(document.object());
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

// Lets a step run on its own: its failure is logged and goes no further. `what` is held as a bare
// pointer until the future ends, so pass a string literal.
template <class T>
void ignoreFailure(const QFuture<T>& future, QObject* context, const char* what) {
    state::then(future, context, [what](QFuture<T> done) {
        try {
            done.waitForFinished();
        } catch (const std::exception& error) {
            qDebug().noquote() << "[auth]" << what << error.what();
        }
    });
}

}  // namespace

QString kelLocale(const QString& languageCode) {
    if (languageCode == QLatin1String("pt")) return QStringLiteral("pt-BR");
    if (languageCode == QLatin1String("es") || languageCode == QLatin1String("it")) return languageCode;
    return QStringLiteral("en");
}

AuthController::AuthController() = default;
AuthController::~AuthController() = default;

AuthState AuthController::build(state::Ref& ref) {
    QObject::connect(ref.read(kelAuthProvider).get(), &KelAuth::changed, &context_, [this] { onKelChanged(); });
    // Published after this build.
    QMetaObject::invokeMethod(&context_, [this] { ignoreFailure(restore(), &context_, "restauração:"); }, Qt::QueuedConnection);
    // Without an issuer restore sets signedOut at once. Called directly instead of queued, it
    // would do so before this loading state was returned.
    return AuthState::loading();
}

KelAuth& AuthController::kel() const {
    return *ref().read(kelAuthProvider);
}

AuthApi& AuthController::api() const {
    return *ref().read(authApiProvider);
}

SessionStore& AuthController::session() const {
    return *ref().read(sessionStoreProvider);
}

bool AuthController::isSignInAvailable() const {
    return kel().config().hasIssuer();
}

// A profile made from the platform's claims alone, used until the API's own arrives. Without
// claims the id, email and name stay empty.
ApiUser AuthController::userFromClaims() const {
    ApiUser user{.id = {}, .email = {}, .name = {}, .emailVerified = false, .locale = QStringLiteral("pt"),
                 .providers = {QStringLiteral("PLATFORM")}, .admin = false, .marketing = true};
    if (const auto& claims = kel().user()) {
        user.id = claims->id();
        user.email = claims->email().value_or(QString());
        user.name = claims->name().value_or(QString());
        user.emailVerified = claims->emailVerified();
        // Keeps the language and cuts the region: "pt-BR" gives "pt", and "en" stays "en".
        if (const auto locale = claims->locale()) user.locale = locale->section(u'-', 0, 0);
    }
    return user;
}

// Platform tokens come first, then a stored legacy refresh token together with a readable cached
// user, then signed out. The store is read only after the platform's restore has succeeded, since
// waitForFinished rethrows its failure.
QFuture<void> AuthController::restore() {
    if (!isSignInAvailable()) {
        setState(AuthState::signedOut());
        return QtFuture::makeReadyFuture();
    }
    auto restored = state::then(kel().restore(), &context_, [this](QFuture<void> done) {
        done.waitForFinished();
        return session().readAll({userKey, refreshKey, accessKey, expiresKey});
    });
    return state::then(restored, &context_, [this](QFuture<QHash<QString, std::optional<QString>>> done) {
        try {
            const auto values = done.result();
            const std::optional<ApiUser> cached = cachedUser(values.value(userKey));
            if (kel().hasTokens()) {
                // The cached user, or else the claims, is published before the profile is
                // requested, so the interface does not wait for the network.
                setState(AuthState::signedIn(cached.value_or(userFromClaims()), false));
                ignoreFailure(refreshProfile(), &context_, "perfil:");
                return;
            }
            // Without platform tokens a leftover pending e-mail is dropped, whether or not a
            // legacy session follows.
            ignoreFailure(session().remove(pendingEmailKey), &context_, "limpeza:");
            const std::optional<QString> refresh = values.value(refreshKey);
            if (refresh && cached) {
                std::optional<QDateTime> expires;
                if (const auto text = values.value(expiresKey)) {
                    const QDateTime parsed = QDateTime::fromString(*text, Qt::ISODateWithMs);
                    // A missing or unreadable expiry stays empty, which makes legacyToken refresh
                    // instead of relying on an access token of unknown age.
                    if (parsed.isValid()) expires = parsed;
                }
                legacy_ = Legacy{.refreshToken = *refresh, .accessToken = values.value(accessKey), .expiresAt = expires};
                setState(AuthState::signedIn(*cached, true));
                // Called for its effects, not its token: it renews a stale access token, or ends a
                // session that the API refuses. legacy_ must be set by now, or it would return at
                // once.
                ignoreFailure(legacyToken(), &context_, "sessão antiga:");
                return;
            }
            setState(AuthState::signedOut());
        } catch (...) {
            // A failure must not leave the state at loading; the rethrow then hands the error to
            // the log in build.
            setState(AuthState::signedOut());
            throw;
        }
    });
}

// Gives the held access token while it is fresh, else trades the refresh token for a new bundle.
// The refresh token used is captured, so that the answer can be matched against the legacy_ of the
// moment it arrives.
QFuture<std::optional<QString>> AuthController::legacyToken() {
    if (!legacy_) return QtFuture::makeReadyFuture(std::optional<QString>());
    const QDateTime now = ref().read(clockProvider)();
    // The margin avoids handing out a token that expires on its way to the API. At 12:00:00 one
    // that expires at 12:01:01 is still used, while one that expires at 12:01:00 is refreshed.
    if (legacy_->accessToken && legacy_->expiresAt && *legacy_->expiresAt > now.addSecs(legacyMarginSeconds))
        return QtFuture::makeReadyFuture(legacy_->accessToken);
    const QString refresh = legacy_->refreshToken;
    return state::then(api().refresh(refresh), &context_,
                       [this, refresh](QFuture<TokenBundle> done) -> QFuture<std::optional<QString>> {
                           TokenBundle bundle;
                           try {
                               bundle = done.result();
                           } catch (const ApiException& error) {
                               // No answer says nothing about the session, so it is kept and a
                               // later call can try again.
                               if (error.statusCode() == 0) return QtFuture::makeReadyFuture(std::optional<QString>());
                               // The refusal concerns a refresh token that has since been replaced
                               // or dropped, so it must not end the present session.
                               if (!legacy_ || legacy_->refreshToken != refresh)
                                   return QtFuture::makeReadyFuture(std::optional<QString>());
                               auto ended = state::then(endLegacy(), &context_, [this](QFuture<void> done) {
                                   done.waitForFinished();
                                   return session().remove(userKey);
                               });
                               return state::then(ended, &context_, [this](QFuture<void> removed) {
                                   // Set before the removal's outcome is looked at: a store
                                   // failure still fails the future, but the user does not stay
                                   // signed in.
                                   setState(AuthState::signedOut());
                                   removed.waitForFinished();
                                   return std::optional<QString>();
                               });
                           }
                           // Another refresh or the end of the session came first.
                           if (!legacy_ || legacy_->refreshToken != refresh)
                               return QtFuture::makeReadyFuture(legacy_ ? legacy_->accessToken : std::nullopt);
                           // Memory is updated before the store, so a call that comes while the
                           // write is under way finds the new tokens and not the used refresh
                           // token.
                           legacy_ = Legacy{.refreshToken = bundle.refreshToken,
                                            .accessToken = bundle.accessToken,
                                            .expiresAt = bundle.expiresAt};
                           auto written = session().writeAll({
                               {refreshKey, bundle.refreshToken},
                               {accessKey, bundle.accessToken},
                               {expiresKey, bundle.expiresAt.toLocalTime().toString(Qt::ISODateWithMs)},
                               {userKey, QString::fromUtf8(bundle.user.toJsonText())},
                           });
                           return state::then(written, &context_, [this, bundle](QFuture<void> done) {
                               done.waitForFinished();
                               setState(AuthState::signedIn(bundle.user, true));
                               return std::optional<QString>(bundle.accessToken);
                           });
                       });
}

// Clears legacy_ at once, before the store has finished, so that accessToken and answers still
// under way see the session as ended. Callers that need the refresh token for a logout must copy
// it first. The cached user is left for the caller to remove or replace.
QFuture<void> AuthController::endLegacy() {
    legacy_.reset();
    return session().removeAll({refreshKey, accessKey, expiresKey, pendingEmailKey});
}

QFuture<std::optional<QString>> AuthController::accessToken() {
    if (legacy_) return legacyToken();
    return state::then(kel().accessToken(), &context_, [](QFuture<std::optional<QString>> done) {
        try {
            return done.result();
        } catch (const KelAuthException&) {
            return std::optional<QString>();
        }
    });
}

QFuture<void> AuthController::signIn(const QString& languageCode) {
    return state::then(kel().signIn(kelLocale(languageCode)), &context_, [this](QFuture<KelUser> done) {
        // Rethrows a failed or cancelled sign-in, so afterSignIn does not run and the state and a
        // legacy session stay as they were.
        done.waitForFinished();
        return afterSignIn();
    });
}

QFuture<void> AuthController::signInWithApple(const QString& languageCode) {
    const QString locale = kelLocale(languageCode);
    auto credential = ref().read(appleSignInProvider)->requestCredential();
    return state::then(credential, &context_, [this, locale](QFuture<AppleIdCredential> done) {
        // result() rethrows a failed request, so an unavailable service ends the chain here and
        // reaches the caller.
        const AppleIdCredential credential = done.result();
        // The exchange needs the identity token, which the credential may lack; the names are
        // passed on even when empty.
        if (!credential.identityToken)
            throw KelAuthException(KelAuthError::invalidResponse, QStringLiteral("sem identityToken"));
        auto exchanged = kel().exchangeAppleIdentityToken(*credential.identityToken, credential.givenName,
                                                          credential.familyName, locale);
        return state::then(exchanged, &context_, [this](QFuture<KelUser> user) {
            user.waitForFinished();
            return afterSignIn();
        });
    });
}

void AuthController::cancelSignIn() {
    kel().browser().cancel();
}

bool AuthController::isWaitingForBrowser() const {
    return kel().browser().isWaiting();
}

// Completes both ways of signing in. It ends a legacy session, publishes the user from the claims,
// then loads the profile strictly, so that an account the API refuses does not stay signed in.
QFuture<void> AuthController::afterSignIn() {
    QFuture<void> legacyEnded = QtFuture::makeReadyFuture();
    if (legacy_) {
        const QString refresh = legacy_->refreshToken;
        legacyEnded = state::then(endLegacy(), &context_, [this, refresh](QFuture<void> done) {
            // Started before the store's outcome is checked, so the API is told even when clearing
            // the keys failed. Its own failure is logged and does not hold up the sign-in.
            ignoreFailure(api().logout(refresh), &context_, "saída da sessão antiga:");
            done.waitForFinished();
        });
    }
    return state::then(legacyEnded, &context_, [this](QFuture<void> done) {
        done.waitForFinished();
        setState(AuthState::signedIn(userFromClaims(), false));
        // legacy_ is empty by now, so the bearer token that loadProfile asks for is the
        // platform's.
        return state::then(loadProfile(true), &context_, [this](QFuture<void> loaded) {
            try {
                loaded.waitForFinished();
                return QtFuture::makeReadyFuture();
            } catch (const ApiException& error) {
                // With no answer the sign-in stands, showing the claims until a later
                // refreshProfile succeeds.
                if (error.statusCode() == 0) return QtFuture::makeReadyFuture();
                // The API answered and refused the profile, so the platform session is undone. A
                // failure of that sign-out is swallowed, because the cached user has to be removed
                // either way.
                auto signedOut = state::then(kel().signOut(false), &context_, [this](QFuture<void> out) {
                    try {
                        out.waitForFinished();
                    } catch (const std::exception&) {
                    }
                    return session().remove(userKey);
                });
                // The exception is captured while its handler is still active, since this
                // continuation can run after the handler has ended. The removal's own outcome is
                // ignored, so the caller gets the API's failure.
                return state::then(signedOut, &context_, [this, failure = std::current_exception()](QFuture<void>) {
                    setState(AuthState::signedOut());
                    std::rethrow_exception(failure);
                });
            }
        });
    });
}

QFuture<void> AuthController::publishProfile(const ApiUser& user) {
    // A profile that arrives after a sign-out changes nothing.
    if (!state().isSignedIn()) return QtFuture::makeReadyFuture();
    return state::then(session().write(userKey, QString::fromUtf8(user.toJsonText())), &context_,
                       [this, user](QFuture<void> written) {
                           written.waitForFinished();
                           // Checked again because a sign-out may have come during the write.
                           // legacy_ is also read only now, as the session may have changed from
                           // legacy to platform meanwhile.
                           if (state().isSignedIn()) setState(AuthState::signedIn(user, legacy_.has_value()));
                       });
}

// With `strict`, API failures go to the caller, as afterSignIn needs to undo the sign-in.
// Otherwise 401 and 403 sign out, and other API failures, such as 500 or status 0, keep the
// present user. Having no bearer token counts as success and changes nothing in both modes.
QFuture<void> AuthController::loadProfile(bool strict) {
    return state::then(accessToken(), &context_, [this, strict](QFuture<std::optional<QString>> token) {
        const std::optional<QString> bearer = token.result();
        if (!bearer) return QtFuture::makeReadyFuture();
        return state::then(api().me(*bearer), &context_, [this, strict](QFuture<ApiUser> done) {
            ApiUser user;
            try {
                user = done.result();
            } catch (const ApiException& error) {
                if (strict) throw;
                if (error.statusCode() == 401 || error.statusCode() == 403) return signOut();
                return QtFuture::makeReadyFuture();
            }
            return publishProfile(user);
        });
    });
}

QFuture<void> AuthController::refreshProfile() {
    return loadProfile(false);
}

// Ends the legacy session if there is one, else the platform's. Failures of that step are logged
// and do not stop the local sign-out; a failure to remove the cached user does reach the caller.
QFuture<void> AuthController::signOut() {
    QFuture<void> ended;
    if (legacy_) {
        const QString refresh = legacy_->refreshToken;
        ended = state::then(endLegacy(), &context_, [this, refresh](QFuture<void> done) {
            // Keys that could not be removed must not keep the API from being told to end the
            // session.
            try {
                done.waitForFinished();
            } catch (const std::exception&) {
            }
            return api().logout(refresh);
        });
    } else {
        ended = kel().signOut(true);
    }
    return state::then(ended, &context_, [this](QFuture<void> done) {
        try {
            done.waitForFinished();
        } catch (const std::exception& error) {
            qDebug().noquote() << "[auth] saída:" << error.what();
        }
        return state::then(session().remove(userKey), &context_, [this](QFuture<void> removed) {
            // Published before the removal is checked, so the state is signed out even when the
            // store fails.
            setState(AuthState::signedOut());
            removed.waitForFinished();
        });
    });
}

QFuture<void> AuthController::deleteAccount() {
    return state::then(accessToken(), &context_, [this](QFuture<std::optional<QString>> token) {
        const std::optional<QString> bearer = token.result();
        if (!bearer) return signOut();
        return state::then(api().deleteAccount(*bearer), &context_, [this](QFuture<void> deleted) {
            // Rethrows a refused deletion, so the user stays signed in and the caller learns of
            // it; signOut runs only once the API has accepted.
            deleted.waitForFinished();
            return signOut();
        });
    });
}

QFuture<void> AuthController::setMarketing(bool marketing) {
    return state::then(accessToken(), &context_, [this, marketing](QFuture<std::optional<QString>> token) {
        const std::optional<QString> bearer = token.result();
        if (!bearer) return QtFuture::makeReadyFuture();
        return state::then(api().setPreferences(*bearer, marketing), &context_, [this, marketing](QFuture<ApiUser> done) {
            const ApiUser user = done.result();
            // The notification preference is updated only for a platform session and after the API
            // has accepted the choice. Its failure is logged and does not undo that choice.
            if (!legacy_)
                ignoreFailure(ref().read(kelNotificationsProvider)->updatePreferences(marketing), &context_,
                              "preferências de notificação:");
            // Publishes the profile the API returned, not the requested value, so the state shows
            // what the API reports.
            return publishProfile(user);
        });
    });
}

// Acts only when the platform has lost its tokens under a signed-in user. A legacy session does
// not depend on those tokens, so their absence must not end it, and a state that is already signed
// out needs no second pass.
void AuthController::onKelChanged() {
    if (kel().hasTokens() || legacy_ || !state().isSignedIn()) return;
    ignoreFailure(session().remove(userKey), &context_, "limpeza:");
    setState(AuthState::signedOut());
}

}  // namespace brivon
