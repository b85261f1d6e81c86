// The platform sign-in against a loopback service whose answers the test writes by hand, with the
// secrets in a real keyring.
#include "HandMadeIssuer.h"

#include "auth/JwtClaims.h"
#include "auth/KelAuthException.h"
#include "auth/KelHttpClient.h"
#include "auth/OidcClient.h"
#include "auth/Pkce.h"
#include "auth/SessionStore.h"
#include "auth/WebAuthFlowError.h"

#include <QJsonArray>

using namespace brivon;
using namespace brivon::testing;

namespace {

// Runs the platform sign-in, refresh, sign-out and authenticated requests of an account world
// against the hand-made service, and tests the token, PKCE and link helpers on their own. A
// fixture test sets the service's answer, builds a world, lets the test play the returning
// browser, then compares the outcome with the requests the service recorded and with what the
// keyring holds. Tokens have to be stored before the world restores them, and the keyring outlives
// a world, so it is emptied before each fixture test and between cases that depend on it.
class PlatformSignIn : public ::testing::Test {
protected:
    void SetUp() override { AccountWorld::clearKeyring(); }

    // Starts a sign-in and lets the browser come back with `query`.
    QFuture<KelUser> signInReturning(AccountWorld& world, const QString& query) {
        // With following off the page is recorded and not fetched. The hand-made service has no
        // authorize page, so a fetch would get a 404 and end as a stray page.
        world.browser.follow = false;
        auto attempt = world.kel().signIn(QStringLiteral("es"));
        // This runs the event loop until the sign-in waits, then adds the state of the opened page
        // to the query. The code exchange may still be under way on return, so the caller has to
        // await the future.
        world.browserReturns(query);
        return attempt;
    }
    QFuture<KelUser> signInWithCode(AccountWorld& world) { return signInReturning(world, QStringLiteral("code=c-1")); }

    HandMadeIssuer issuer;
};

}  // namespace

TEST_F(PlatformSignIn, TheIdTokenMustBeOfThisSignInElseNothingIsStored) {
    using Claims = QJsonObject;
    struct Case {
        const char* name;
        // Receives claims that are valid for the current sign-in and spoils at most one thing, so
        // a failure points to a single check.
        std::function<QString(Claims)> idToken;
        const char* detail;  // none: signed in
    };
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The expiry cases bracket the allowed clock skew: 30 seconds past the expiry still signs in,
    // 120 seconds does not. An unreadable, non-object or missing token has no claims at all, and
    // the expected detail is then "nonce", so the nonce has to be reported ahead of the issuer,
    // audience and expiry.
    const std::vector<Case> cases{
        {"valid", [](Claims c) { return unsignedJwt(c); }, nullptr},
        {"audience among several", [](Claims c) { c["aud"] = QJsonArray{"web", "brivon-app"}; return unsignedJwt(c); }, nullptr},
        {"expired within the skew", [now](Claims c) { c["exp"] = now - 30; return unsignedJwt(c); }, nullptr},
        {"other issuer", [](Claims c) { c["iss"] = "http://127.0.0.1:1"; return unsignedJwt(c); }, "iss"},
        {"other audience", [](Claims c) { c["aud"] = "another-app"; return unsignedJwt(c); }, "aud"},
        {"expired", [now](Claims c) { c["exp"] = now - 120; return unsignedJwt(c); }, "exp"},
        {"other nonce", [](Claims c) { c["nonce"] = "replayed"; return unsignedJwt(c); }, "nonce"},
        {"unreadable payload", [](Claims) { return QStringLiteral("eyJhbGciOiJub25lIn0.%%%not-base64.sig"); }, "nonce"},
        {"payload not an object", [](Claims) { return QStringLiteral("eyJhbGciOiJub25lIn0.WzEsMl0.sig"); }, "nonce"},
        {"no ID token", [](Claims) { return QString(); }, "nonce"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case that signs in leaves its tokens behind, and they would break the check that a
        // failing case stored nothing.
        AccountWorld::clearKeyring();
        AccountWorld world(issuer.issuer());
        // The nonce exists only once the sign-in page has been opened, so the claims are built
        // when the token request arrives. The lambda refers to this iteration's case and world and
        // is replaced in the next one before any new request.
        issuer.token = [&](const HttpCall&) {
            return HandMadeIssuer::tokens(c.idToken(issuer.idClaims(world.browser.openedParameter("nonce"))));
        };
        const auto failure = failureOf<KelAuthException>(signInWithCode(world));
        if (!c.detail) {
            EXPECT_FALSE(failure) << failure->what();
            EXPECT_TRUE(world.kel().hasTokens());
            EXPECT_TRUE(AccountWorld::stored(SessionTokenStore::key));
            continue;
        }
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind(), KelAuthError::invalidResponse);
        EXPECT_EQ(failure->detail(), c.detail);
        // The rejected tokens must be neither in memory nor in the keyring, or the next run would
        // restore them.
        EXPECT_FALSE(world.kel().hasTokens());
        EXPECT_FALSE(AccountWorld::stored(SessionTokenStore::key));
    }
}

TEST_F(PlatformSignIn, TheCodeIsExchangedWithItsVerifierAndTheUserComesFromTheClaims) {
    AccountWorld world(issuer.issuer());
    issuer.answerSignIns(world);
    // The service has no user info endpoint, so the id and address can come only from the ID
    // token.
    const KelUser user = await(signInWithCode(world));
    EXPECT_EQ(user.toString(), "KelUser(user-7, bia@example.test)");

    // The endpoint's own parameter stays beside those of the sign-in.
    EXPECT_EQ(world.browser.openedParameter("prompt"), "login");
    EXPECT_EQ(world.browser.openedParameter("response_type"), "code");
    EXPECT_EQ(world.browser.openedParameter("ui_locales"), "es");
    ASSERT_EQ(issuer.tokenCalls().size(), 1u);
    // The list of calls is returned by value, so the call is copied out; a reference into it would
    // dangle after this statement.
    const HttpCall exchange = issuer.tokenCalls()[0];
    EXPECT_EQ(exchange.formValue("grant_type"), "authorization_code");
    EXPECT_EQ(exchange.formValue("code"), "c-1");
    EXPECT_EQ(exchange.formValue("redirect_uri"), "app.brivon.brivon://oauth/callback");
    EXPECT_EQ(exchange.formValue("client_id"), "brivon-app");
    // Hashing the verifier sent with the code must give the challenge sent with the page, which
    // ties the two requests to one sign-in.
    EXPECT_EQ(Pkce::challengeOf(exchange.formValue("code_verifier")), world.browser.openedParameter("code_challenge"));
}

TEST_F(PlatformSignIn, TheCallbackIsCheckedForAnErrorThenForTheCode) {
    struct Case {
        const char* query;  // the state follows
        KelAuthError kind;
        std::optional<QString> detail;
    };
    // A denial by the user counts as a cancellation and any other error tried here as a rejection.
    // The empty query leaves just the state, so the callback is accepted as belonging to this
    // sign-in and then fails for want of a code.
    const std::vector<Case> cases{
        {"error=access_denied", KelAuthError::cancelled, QStringLiteral("access_denied")},
        {"error=server_error", KelAuthError::rejected, QStringLiteral("server_error")},
        {"", KelAuthError::invalidResponse, QStringLiteral("sem code")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        AccountWorld world(issuer.issuer());
        const auto failure = failureOf<KelAuthException>(signInReturning(world, QString::fromLatin1(c.query)));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind(), c.kind);
        EXPECT_EQ(failure->detail(), c.detail);
        // The service is shared by the cases, so this also covers the ones before: no callback
        // without a code reaches the token endpoint.
        EXPECT_TRUE(issuer.tokenCalls().empty());
    }
}

TEST_F(PlatformSignIn, ACallbackOfNoWaitingSignInIsDropped) {
    AccountWorld world(issuer.issuer());
    world.browser.follow = false;
    auto attempt = world.kel().signIn(QStringLiteral("en"));
    ASSERT_TRUE(runUntil([&] { return world.kel().browser().isWaiting(); }));
    // The real state goes into the last stray URL, so that one can be turned away only for its
    // path.
    const QString state = world.browser.openedParameter("state");
    // Another program hands the scheme errors, a foreign state and no state at all.
    for (const QString& stray : {QStringLiteral("app.brivon.brivon://oauth/callback?error=access_denied&state=forged"),
                                 QStringLiteral("app.brivon.brivon://oauth/callback?error=access_denied"),
                                 "app.brivon.brivon://oauth/other?code=x&state=" + state}) {
        world.browser.handBack(QUrl(stray));
        // Lets a wrongly accepted callback take effect before the wait is checked; without it the
        // check could pass too early.
        drainEvents();
        EXPECT_TRUE(world.kel().browser().isWaiting()) << stray.toStdString();
    }
    issuer.answerSignIns(world);
    // The genuine callback still completes the same attempt, so the strays did not use up or
    // damage the wait.
    world.browserReturns();
    EXPECT_EQ(await(attempt).id(), "user-7");
}

TEST_F(PlatformSignIn, TokenEndpointAnswersToARefresh) {
    struct Case {
        const char* name;
        HttpReply reply;
        KelAuthError kind;
        std::optional<QString> detail;
        bool sessionKept;
    };
    // Only an invalid grant says that the refresh token itself is dead, so it alone ends the
    // session. A refused client or an unavailable service may recover, and the tokens stay. The
    // HTML body holds neither an error nor a description, which leaves the bare separator ": " as
    // the detail.
    const std::vector<Case> cases{
        {"invalid grant", HttpReply::json(400, R"({"error":"invalid_grant"})"), KelAuthError::sessionExpired, std::nullopt, false},
        {"refused", HttpReply::json(400, R"({"error":"invalid_client","error_description":"unknown"})"),
         KelAuthError::rejected, QStringLiteral("invalid_client: unknown"), true},
        {"refused without a body", HttpReply::json(401, "<html>"), KelAuthError::rejected, QStringLiteral(": "), true},
        {"unavailable", HttpReply::json(503, "{}"), KelAuthError::network, QStringLiteral("HTTP 503"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountWorld::clearKeyring();
        // Thirty seconds is inside the margin before expiry, so asking for the access token forces
        // a refresh instead of returning the stored one.
        storeSignedIn(issuer, 30);
        AccountWorld world(issuer.issuer());
        await(world.kel().restore());
        issuer.token = [&](const HttpCall&) { return c.reply; };
        const auto failure = failureOf<KelAuthException>(world.kel().accessToken());
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind(), c.kind);
        EXPECT_EQ(failure->detail(), c.detail);
        EXPECT_EQ(world.kel().hasTokens(), c.sessionKept);
        // Memory and keyring have to agree, otherwise a restart would bring back an ended session
        // or lose a kept one.
        EXPECT_EQ(AccountWorld::stored(SessionTokenStore::key).has_value(), c.sessionKept);
    }
}

TEST_F(PlatformSignIn, ARefreshKeepsWhatTheAnswerLeavesOutAndExpiryDecidesWhen) {
    // One second above the 60 second margin, so the token is still used. Moving the clock by 2
    // leaves 59 seconds, which is below it.
    storeSignedIn(issuer, 61);
    AccountWorld world(issuer.issuer());
    await(world.kel().restore());
    const QString idToken = AccountWorld::storedTokens()->value("id_token").toString();
    EXPECT_EQ(await(world.kel().accessToken()), "access-0") << "61 seconds left: used as it is";
    EXPECT_TRUE(issuer.tokenCalls().empty());

    world.clockOffset = 2;
    // The answer has a new access token and nothing else: no ID token, lifetime or refresh token.
    issuer.token = [](const HttpCall&) { return HandMadeIssuer::tokens({}, std::nullopt, std::nullopt); };
    const QString fresh = *await(world.kel().accessToken());
    EXPECT_NE(fresh, "access-0");
    ASSERT_EQ(issuer.tokenCalls().size(), 1u);
    EXPECT_EQ(issuer.tokenCalls()[0].formValue("grant_type"), "refresh_token");
    EXPECT_EQ(issuer.tokenCalls()[0].formValue("refresh_token"), "refresh-0");
    EXPECT_EQ(issuer.tokenCalls()[0].formValue("client_id"), "brivon-app");

    const QJsonObject stored = *AccountWorld::storedTokens();
    EXPECT_EQ(stored.value("access_token").toString(), fresh);
    // The old refresh and ID tokens must be carried over, since dropping them would end the
    // session at the next expiry.
    EXPECT_EQ(stored.value("refresh_token").toString(), "refresh-0");
    EXPECT_EQ(stored.value("id_token").toString(), idToken);
    // The app's clock runs 2 seconds ahead here, so the same shift is added before measuring. With
    // no lifetime in the answer about 300 seconds are assumed, and the tolerance of 5 covers the
    // time the test takes.
    const qint64 lifetime = QDateTime::currentDateTimeUtc().addSecs(2).secsTo(
        QDateTime::fromString(stored.value("expires_at").toString(), Qt::ISODateWithMs));
    EXPECT_NEAR(lifetime, 300, 5);
}

TEST_F(PlatformSignIn, WithoutARefreshTokenTheSessionEnds) {
    // Ten seconds left calls for a refresh, and there is nothing to refresh with.
    storeSignedIn(issuer, 10, std::nullopt);
    AccountWorld world(issuer.issuer());
    await(world.kel().restore());
    const auto failure = failureOf<KelAuthException>(world.kel().accessToken());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), KelAuthError::sessionExpired);
    EXPECT_EQ(failure->detail(), "sem refresh token");
    EXPECT_FALSE(world.kel().hasTokens());
    // The failure is decided locally, without asking the service.
    EXPECT_TRUE(issuer.tokenCalls().empty());
}

TEST_F(PlatformSignIn, TheBearerNeverFollowsARedirectToAnotherOrigin) {
    // A second server has another port, which makes it another origin although the host is the
    // same.
    LoopbackHttpServer elsewhere;
    elsewhere.answer = [](const HttpCall&) { return HttpReply::json(200, "{}"); };
    // One path leads to the other server, one back to this server, and the remaining paths answer
    // directly, so the two redirect rules are tested apart.
    issuer.api = [&](const HttpCall& call) {
        if (call.path() == "/api/away") return HttpReply::redirect(302, elsewhere.base() + "/landing");
        if (call.path() == "/api/near") return HttpReply::redirect(307, issuer.issuer() + "/api/here");
        return HttpReply::json(200, "{}");
    };
    // A full hour left keeps a refresh out of the way, so the expected bearer is the stored
    // "access-0".
    storeSignedIn(issuer, 3600);
    AccountWorld world(issuer.issuer());
    await(world.kel().restore());
    const KelHttpClient client = world.kel().authenticatedClient();

    EXPECT_EQ(await(client.send({.method = "GET", .url = QUrl(issuer.issuer() + "/api/away")})).status, 200);
    ASSERT_EQ(elsewhere.calls.size(), 1u);
    // The redirect is followed, as the landing page was reached, but the token is left behind.
    EXPECT_FALSE(elsewhere.calls[0].hasHeader("Authorization"));
    EXPECT_EQ(issuer.server.callsTo("/api/away")[0].header("Authorization"), "Bearer access-0");

    EXPECT_EQ(await(client.send({.method = "POST", .url = QUrl(issuer.issuer() + "/api/near"), .body = "{}"})).status, 200);
    const auto here = issuer.server.callsTo("/api/here");
    ASSERT_EQ(here.size(), 1u);
    EXPECT_EQ(here[0].header("Authorization"), "Bearer access-0") << "same origin keeps it";
    EXPECT_EQ(here[0].method, "POST") << "307 keeps the method";
}

TEST_F(PlatformSignIn, SignedOutRequestsCarryNoTokenAndAreNotRetried) {
    issuer.api = [](const HttpCall&) { return HttpReply::json(401, "{}"); };
    // The keyring was emptied and nothing is stored, so this world has no tokens.
    AccountWorld world(issuer.issuer());
    const HttpAnswer answer = await(world.kel().authenticatedClient().send({.url = QUrl(issuer.issuer() + "/api/x")}));
    EXPECT_EQ(answer.status, 401);
    const auto calls = issuer.server.callsTo("/api/x");
    // A single call shows that the 401 goes straight back to the caller: without a session there
    // is no token to renew for a second try.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].hasHeader("Authorization"));
}

TEST_F(PlatformSignIn, SignOutEndsLocallyWhateverTheServiceOffers) {
    struct Case {
        const char* name;
        bool endSession;
        bool serviceUp;
    };
    // In the first case discovery works but names no logout page; in the second the world is
    // pointed at an address that does not answer, so discovery itself fails.
    for (const Case& c : {Case{"no end-session endpoint", false, true}, Case{"service unreachable", true, false}}) {
        SCOPED_TRACE(c.name);
        AccountWorld::clearKeyring();
        HandMadeIssuer service;
        service.endSession = c.endSession;
        storeSignedIn(service, 3600);
        AccountWorld world(c.serviceUp ? service.issuer() : QStringLiteral("http://127.0.0.1:1"));
        world.browser.follow = false;
        await(world.kel().restore());
        int hooks = 0;
        // The failing hook is registered first, so the count of 2 proves that its error stops
        // neither the later hook nor the sign-out.
        world.kel().addBeforeSignOut([&] {
            ++hooks;
            return QtFuture::makeExceptionalFuture(std::make_exception_ptr(std::runtime_error("hook failed")));
        });
        world.kel().addBeforeSignOut([&] {
            // Hooks may still need the session for a last request, so the tokens have to outlive
            // them.
            EXPECT_TRUE(world.kel().hasTokens()) << "hooks run before anything is cleared";
            ++hooks;
            return QtFuture::makeReadyFuture();
        });
        await(world.kel().signOut());
        EXPECT_EQ(hooks, 2);
        EXPECT_FALSE(world.kel().hasTokens());
        EXPECT_FALSE(AccountWorld::stored(SessionTokenStore::key));
        // Neither case yields a logout address, so there is no page to open.
        EXPECT_TRUE(world.browser.opened.isEmpty());
    }
}

TEST_F(PlatformSignIn, NoAnswerInTimeIsANetworkTimeout) {
    LoopbackHttpServer silent;
    silent.answer = [](const HttpCall&) { return HttpReply{.silent = true}; };
    // A limit of 300 milliseconds keeps the wait short; the server accepts the request and never
    // replies, so only the timeout can end it.
    OidcClient client({.issuer = QUrl(silent.base())}, &QDateTime::currentDateTimeUtc, std::chrono::milliseconds(300));
    const auto failure = failureOf<KelAuthException>(client.endpoints());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), KelAuthError::network);
    EXPECT_EQ(failure->detail(), "timeout");

    LoopbackHttpServer missing;
    // The issuer has a path here to show that discovery is asked for at the root of the host and
    // not below "/tenant".
    OidcClient noDiscovery({.issuer = QUrl(missing.base() + "/tenant")}, &QDateTime::currentDateTimeUtc);
    const auto discovery = failureOf<KelAuthException>(noDiscovery.endpoints());
    ASSERT_TRUE(discovery);
    EXPECT_EQ(discovery->kind(), KelAuthError::network);
    EXPECT_EQ(discovery->detail(), "discovery HTTP 404");
    EXPECT_EQ(missing.calls[0].path(), "/.well-known/openid-configuration") << "the issuer's path is replaced";
}

TEST_F(PlatformSignIn, ABrowserWaitEndsCancelledAfterItsLimit) {
    ui::UiEngine engine(QStringLiteral("main"), {});
    QStringList opened;
    // The opener reports success, so the browser counts as opened and the wait begins. No callback
    // is ever sent, which leaves the 200 millisecond limit to end it.
    WebAuth2Browser browser([&](const QUrl& url) { return opened.append(url.toString()), true; }, engine.appMessenger(),
                            std::chrono::milliseconds(200));
    auto wait = browser.open(QUrl("http://127.0.0.1:1/authorize?state=s"), QUrl("app.brivon.brivon://oauth/callback"));
    EXPECT_TRUE(browser.isWaiting());
    try {
        await(wait);
        ADD_FAILURE() << "the wait did not end";
    } catch (const WebAuthFlowError& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains("CANCELED"));
    }
    // The wait has to be cleared as well, or a late callback would still find one.
    EXPECT_FALSE(browser.isWaiting());

    // An opener that returns false means no page was shown, so the attempt must fail at once and
    // not sit out the limit.
    WebAuth2Browser noBrowser([](const QUrl&) { return false; }, engine.appMessenger());
    EXPECT_THROW(await(noBrowser.open(QUrl("http://127.0.0.1:1/a?state=s"), QUrl("app.brivon.brivon://oauth/callback"))),
                 WebAuthFlowError);
    EXPECT_FALSE(noBrowser.isWaiting());
}

TEST(PlatformSignInParts, ClaimsPkceAndStoredTokens) {
    // A missing or malformed token gives an empty object instead of an error, so callers find the
    // claims absent and need no separate error path.
    EXPECT_EQ(jwtClaims(std::nullopt), QJsonObject());
    EXPECT_EQ(jwtClaims(QStringLiteral("single-part")), QJsonObject());
    EXPECT_EQ(jwtClaims(unsignedJwt({{"sub", "ü"}})).value("sub").toString(), "ü") << "UTF-8, padding restored";
    EXPECT_EQ(jwtClaims(QStringLiteral("a.bm90IGpzb24.c")), QJsonObject()) << "not JSON";

    // RFC 7636, appendix B.
    EXPECT_EQ(Pkce::challengeOf("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    const Pkce one = Pkce::generate();
    const Pkce two = Pkce::generate();
    // RFC 7636 allows 43 to 128 characters for a verifier, and 64 lies within that.
    EXPECT_EQ(one.codeVerifier.size(), 64);
    EXPECT_EQ(one.state.size(), 32);
    EXPECT_EQ(one.nonce.size(), 32);
    EXPECT_NE(one.codeVerifier, two.codeVerifier);
    // These characters belong to plain base64 and would need escaping in a form or query.
    EXPECT_FALSE(one.codeVerifier.contains('=') || one.codeVerifier.contains('+') || one.codeVerifier.contains('/'));

    // The expiry is a whole second, so writing it as text loses nothing and the round trip can be
    // compared exactly.
    const KelTokens tokens{.accessToken = "a", .expiresAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC),
                           .refreshToken = std::nullopt, .idToken = "i"};
    EXPECT_EQ(KelTokens::fromJson(tokens.toJson()), tokens);
    // An absent refresh token is left out, not written as null or empty text, so reading it back
    // gives none again.
    EXPECT_FALSE(tokens.toJson().contains("refresh_token"));
    // One unusable field rejects the whole value: a missing expiry, a token that is a number, a
    // date that cannot be parsed, or an optional field of the wrong type.
    for (const char* stored : {R"({"access_token":"a"})", R"({"access_token":1,"expires_at":"2026-01-01T00:00:00Z"})",
                               R"({"access_token":"a","expires_at":"soon"})",
                               R"({"access_token":"a","expires_at":"2026-01-01T00:00:00Z","id_token":5})"})
        EXPECT_FALSE(KelTokens::fromJson(QJsonDocument::fromJson(stored).object())) << stored;

    // Both checks share one instant, so time passing between them cannot shift the result. At 59
    // seconds the token is inside the default margin, at 61 it is not.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    EXPECT_TRUE((KelTokens{.accessToken = "a", .expiresAt = now.addSecs(59)}.expiresWithin(now)));
    EXPECT_FALSE((KelTokens{.accessToken = "a", .expiresAt = now.addSecs(61)}.expiresWithin(now)));

    // The separator and detail appear only when there is a detail.
    EXPECT_EQ(KelAuthException(KelAuthError::network, "timeout").what(), std::string("KelAuthException(network: timeout)"));
    EXPECT_EQ(KelAuthException(KelAuthError::sessionExpired).what(), std::string("KelAuthException(sessionExpired)"));
}

TEST(PlatformSignInParts, AccountPagesLiveOnThePlatformHost) {
    // The leading "auth" label becomes "platform", and the issuer's path and query are dropped
    // before the page's path is set.
    const KelAuthConfig auth{.issuer = QUrl("https://auth.example.com/realms/x?y=1")};
    EXPECT_EQ(KelAccountLinks::on(auth.accountBase()).security, QUrl("https://platform.example.com/security"));
    EXPECT_EQ(KelAccountLinks::on(auth.accountBase()).deletion, QUrl("https://platform.example.com/account/delete"));
    // A host without that label is kept as it is.
    const KelAuthConfig other{.issuer = QUrl("https://id.example.com")};
    EXPECT_EQ(KelAccountLinks::on(other.accountBase()).security, QUrl("https://id.example.com/security"));
}

TEST_F(PlatformSignIn, ACorruptStoredValueIsDeletedOnRead) {
    // Truncated JSON stands for a damaged keyring entry.
    AccountWorld::store(SessionTokenStore::key, "{not json");
    AccountWorld world(issuer.issuer());
    // The restore must finish normally and leave the user signed out; an exception from the future
    // would fail the test here.
    await(world.kel().restore());
    EXPECT_FALSE(world.kel().hasTokens());
    // Deleting the entry keeps later runs from meeting the same damage.
    EXPECT_FALSE(AccountWorld::stored(SessionTokenStore::key));
}
