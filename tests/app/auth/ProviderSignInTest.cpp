// The platform sign-in against a real OpenID provider on loopback (oidc-provider under node),
// with the secrets in a real keyring. Only the user's browser is played by the test.
#include "AccountWorld.h"
#include "IdentityProvider.h"

#include "LoopbackHttpServer.h"
#include "auth/AppleSignIn.h"
#include "auth/KelAuthException.h"
#include "auth/KelHttpClient.h"

#include <QJsonArray>
#include <QSignalSpy>

using namespace brivon;
using namespace brivon::testing;

namespace {

// One provider serves every test of the binary: node and oidc-provider take seconds to start on a
// busy machine. Each test signs in afresh and counts only the events of its own requests.
class ProviderSignIn : public ::testing::Test {
protected:
    // GoogleTest runs this before it builds the first fixture object, so `shared_` is set by the
    // time the member `provider` binds to it. The pointer stays valid until the last test of the
    // suite has finished.
    static void SetUpTestSuite() { shared_ = new IdentityProvider; }
    static void TearDownTestSuite() {
        delete shared_;
        shared_ = nullptr;
    }
    void SetUp() override {
        // An empty issuer leaves no provider to talk to. A failed ASSERT in SetUp makes GoogleTest
        // skip the test body, so the failure shows up here instead of as a sign-in that hangs or
        // fails for an unclear reason.
        ASSERT_FALSE(provider.issuer.isEmpty());
        // Tests compare grant and event counts with exact numbers, so whatever an earlier test
        // left at the shared provider has to go first.
        provider.forgetEvents();
        // The keyring outlives the worlds built on it. Tokens left by another test would otherwise
        // be found by restore() and turn a signed-out start into a signed-in one.
        AccountWorld::clearKeyring();
    }

    KelUser signIn(AccountWorld& world) { return await(world.kel().signIn(QStringLiteral("pt-BR"))); }

    static inline IdentityProvider* shared_ = nullptr;
    // Bound anew for each test, because GoogleTest constructs a fresh fixture object per test
    // while the provider behind the reference stays the same.
    IdentityProvider& provider = *shared_;
};

}  // namespace

TEST_F(ProviderSignIn, BrowserSignInStoresTheTokensInTheKeyring) {
    AccountWorld world(provider.issuer);
    // The spy is attached before the sign-in, so the single change it expects covers the whole of
    // it: a second signal for the same sign-in fails the test.
    QSignalSpy changes(&world.kel(), &KelAuth::changed);
    const KelUser user = signIn(world);
    EXPECT_EQ(user.id(), "user-1");
    EXPECT_EQ(user.email(), "ana@example.test");
    EXPECT_TRUE(user.emailVerified());
    EXPECT_EQ(user.locale(), "pt-BR");
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(world.browser.strayPages.isEmpty()) << world.browser.strayPages.join('\n').toStdString();

    // The page asked for a PKCE S256 code with the app's client and scopes.
    EXPECT_EQ(world.browser.openedParameter("client_id"), "brivon-app");
    EXPECT_EQ(world.browser.openedParameter("redirect_uri"), "app.brivon.brivon://oauth/callback");
    EXPECT_EQ(world.browser.openedParameter("scope"), "openid profile email phone");
    EXPECT_EQ(world.browser.openedParameter("code_challenge_method"), "S256");
    EXPECT_EQ(world.browser.openedParameter("ui_locales"), "pt-BR");

    // Read straight from the keyring and not through `world`, so tokens that were merely held in
    // memory would not pass.
    const auto stored = AccountWorld::storedTokens();
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->value("access_token").toString().isEmpty());
    EXPECT_TRUE(stored->value("refresh_token").isString());
    EXPECT_TRUE(stored->value("id_token").isString());
    // A missing or malformed entry parses to an invalid QDateTime, so this one check covers
    // presence as well as format.
    EXPECT_TRUE(QDateTime::fromString(stored->value("expires_at").toString(), Qt::ISODateWithMs).isValid());

    // A later run finds them.
    AccountWorld later(provider.issuer);
    // `later` never signs in itself, so the user it reports can come only from what the first
    // world stored.
    await(later.kel().restore());
    ASSERT_TRUE(later.kel().user());
    EXPECT_EQ(later.kel().user()->id(), "user-1");
}

TEST_F(ProviderSignIn, TenCallersNearExpirySendOneRefresh) {
    AccountWorld world(provider.issuer);
    signIn(world);
    const QString first = *await(world.kel().accessToken());
    EXPECT_EQ(provider.grants("refresh_token"), 0) << "a token with an hour left is used as it is";

    // The token lasts an hour, so moving the clock on by 3600 - 59 = 3541 seconds leaves it at
    // most 59 seconds. The test expects that to count as too close to expiry.
    world.clockOffset = 3600 - 59;
    std::vector<QFuture<std::optional<QString>>> callers;
    // All ten futures are requested before the first is awaited, so the calls overlap. Awaiting
    // inside this loop would test ten calls in a row and miss the sharing of one refresh.
    for (int i = 0; i < 10; ++i) callers.push_back(world.kel().accessToken());
    std::set<QString> tokens;
    // A caller that got no token adds an empty string. Next to a real token that makes two
    // entries, and the size check fails.
    for (auto& caller : callers) tokens.insert(await(caller).value_or(QString()));
    EXPECT_EQ(tokens.size(), 1u);
    EXPECT_NE(*tokens.begin(), first);
    EXPECT_EQ(provider.grants("refresh_token"), 1);
    EXPECT_EQ(AccountWorld::storedTokens()->value("access_token").toString(), *tokens.begin());
}

TEST_F(ProviderSignIn, ARefusedRefreshTokenSignsOutAndClearsTheKeyring) {
    AccountWorld world(provider.issuer);
    signIn(world);
    QJsonObject stale = *AccountWorld::storedTokens();
    stale.insert("refresh_token", "revoked-elsewhere");
    // Only the keyring copy changes. `world` may still hold the good refresh token in memory,
    // which is why a second world has to load the altered one.
    AccountWorld::store(SessionTokenStore::key, QString::fromUtf8(QJsonDocument(stale).toJson()));

    AccountWorld later(provider.issuer);
    await(later.kel().restore());
    ASSERT_TRUE(later.kel().hasTokens());
    // The stored access token is untouched and still has most of its hour left, so a plain request
    // would have no need to refresh. Passing true forces the refresh that the provider then
    // refuses.
    const auto failure = failureOf<KelAuthException>(later.kel().accessToken(true));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), KelAuthError::sessionExpired);
    EXPECT_FALSE(later.kel().hasTokens());
    EXPECT_FALSE(later.kel().user());
    EXPECT_FALSE(AccountWorld::stored(SessionTokenStore::key));
}

TEST_F(ProviderSignIn, SignOutOpensTheEndSessionPageUnlessToldNot) {
    AccountWorld world(provider.issuer);
    signIn(world);
    // Taken before signOut(), which clears the keyring; afterwards there would be nothing to
    // compare the hint with.
    const QString idToken = AccountWorld::storedTokens()->value("id_token").toString();
    world.browser.follow = false;
    await(world.kel().signOut());
    EXPECT_FALSE(world.kel().hasTokens());
    EXPECT_FALSE(AccountWorld::stored(SessionTokenStore::key));
    // The sign-in above has opened a page too, so the end-session page is the last one in the list
    // and not the first.
    const QUrl endSession = world.browser.opened.last();
    EXPECT_EQ(endSession.toString(QUrl::RemoveQuery), provider.issuer + "/session/end");
    EXPECT_EQ(world.browser.openedParameter("id_token_hint"), idToken);
    EXPECT_EQ(world.browser.openedParameter("client_id"), "brivon-app");
    EXPECT_EQ(world.browser.openedParameter("post_logout_redirect_uri"), "app.brivon.brivon://oauth/logout");

    // The second sign-in can finish only if the browser follows its page again.
    world.browser.follow = true;
    signIn(world);
    // Counted after the sign-in, which opens a page of its own; any page beyond this number would
    // come from signOut(false).
    const auto pages = world.browser.opened.size();
    await(world.kel().signOut(false));
    EXPECT_EQ(world.browser.opened.size(), pages) << "no page opened";
    EXPECT_FALSE(world.kel().hasTokens());
}

TEST_F(ProviderSignIn, AWaitingSignInEndsCancelledOnCancelAndWhenAnotherStarts) {
    AccountWorld world(provider.issuer);
    world.browser.follow = false;
    auto first = world.kel().signIn(QStringLiteral("en"));
    // Makes sure the first attempt has reached the browser before the second starts, so it is a
    // waiting sign-in that gets replaced.
    ASSERT_TRUE(runUntil([&] { return world.kel().browser().isWaiting(); }));
    auto second = world.kel().signIn(QStringLiteral("en"));
    // True just for a KelAuthException of kind `cancelled`. A sign-in that succeeds gives false,
    // and an exception of another type leaves the lambda and fails the test.
    const auto cancelled = [](QFuture<KelUser> attempt) {
        try {
            await(attempt);
        } catch (const KelAuthException& error) {
            return error.kind() == KelAuthError::cancelled;
        }
        return false;
    };
    EXPECT_TRUE(cancelled(first));
    // The end of the first attempt does not tell whether the second is waiting yet, and cancel()
    // is meant to hit a waiting one.
    ASSERT_TRUE(runUntil([&] { return world.kel().browser().isWaiting(); }));
    world.kel().browser().cancel();
    EXPECT_TRUE(cancelled(second));
    EXPECT_FALSE(world.kel().browser().isWaiting());
    EXPECT_FALSE(world.kel().hasTokens());

    // The browser comes back late with the first page's answer: nobody waits for it.
    world.browser.handBack(QUrl("app.brivon.brivon://oauth/callback?code=x&state=" +
                                QUrlQuery(world.browser.opened.first()).queryItemValue("state")));
    // Gives a late answer that was wrongly accepted the chance to take effect before the check for
    // tokens.
    drainEvents();
    EXPECT_FALSE(world.kel().hasTokens());
}

namespace {

// The platform's credential as a service would hand it over.
class TestAppleSignIn : public AppleSignIn {
public:
    bool isAvailable() const override { return true; }
    QFuture<AppleIdCredential> requestCredential() override {
        // The future is already finished, so no platform dialog takes part. The absent family name
        // is deliberate: the provider must later see it as an empty `lastName`.
        return QtFuture::makeReadyFuture(AppleIdCredential{.identityToken = QStringLiteral("test-apple-identity-token"),
                                                           .givenName = QStringLiteral("Maria"),
                                                           .familyName = std::nullopt,
                                                           .email = std::nullopt});
    }
};

}  // namespace

TEST_F(ProviderSignIn, AppleIdentityTokenIsExchangedAndTheProfileLoaded) {
    LoopbackHttpServer api;
    api.answer = [](const HttpCall& call) {
        if (call.path() == "/api/v1/me")
            return HttpReply::json(200, R"({"id":"apple-1","email":"apple@example.test","name":"Maria","locale":"it"})");
        return HttpReply{.status = 404};
    };
    // The world gets the loopback API as its base address and the fake credential source through
    // an override, so the controller runs its normal path between the two.
    AccountWorld world(provider.issuer, api.base(),
                       {appleSignInProvider.overrideWithValue(std::make_shared<TestAppleSignIn>())});
    EXPECT_EQ(world.restored().kind, AuthState::Kind::signedOut);
    await(world.controller().signInWithApple(QStringLiteral("it")));

    const auto apple = provider.events("apple");
    ASSERT_EQ(apple.size(), 1u);
    EXPECT_EQ(apple[0].value("user").toString(), R"({"name":{"firstName":"Maria","lastName":""}})");
    EXPECT_EQ(apple[0].value("locale").toString(), "it");
    EXPECT_EQ(world.kel().user()->id(), "apple-1");
    // The profile comes from a separate call to the API, so the test waits for the state to show
    // it instead of reading it at once.
    ASSERT_TRUE(runUntil([&] { return world.state().user && world.state().user->name == "Maria"; }));
    EXPECT_FALSE(world.state().legacy);
    ASSERT_EQ(api.callsTo("/api/v1/me").size(), 1u);
    EXPECT_EQ(api.callsTo("/api/v1/me")[0].header("authorization"),
              "Bearer " + AccountWorld::storedTokens()->value("access_token").toString().toUtf8());
}

TEST_F(ProviderSignIn, AnAnswer401IsSentOnceMoreAfterOneForcedRefresh) {
    LoopbackHttpServer api;
    // The server refuses every call, including the repeated one. A client that kept retrying would
    // exceed the two calls counted below.
    api.answer = [](const HttpCall&) { return HttpReply::json(401, "{}"); };
    AccountWorld world(provider.issuer);
    signIn(world);
    const QString first = *await(world.kel().accessToken());

    const HttpAnswer answer = await(world.kel().authenticatedClient().send({.method = "GET", .url = QUrl(api.base() + "/x")}));
    // The second refusal is handed to the caller as an ordinary answer and not thrown.
    EXPECT_EQ(answer.status, 401);
    ASSERT_EQ(api.calls.size(), 2u);
    EXPECT_EQ(api.calls[0].header("Authorization"), "Bearer " + first.toUtf8());
    // A different header shows that the repeat carried the refreshed token and did not just resend
    // the first request.
    EXPECT_NE(api.calls[1].header("Authorization"), api.calls[0].header("Authorization"));
    EXPECT_EQ(provider.grants("refresh_token"), 1);
}
