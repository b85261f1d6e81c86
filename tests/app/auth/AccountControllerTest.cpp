// The account controller and the product API client against a loopback service the test writes
// by hand, with the secrets in a real keyring.
#include "HandMadeIssuer.h"

#include "auth/ApiException.h"
#include "auth/AuthApi.h"
#include "auth/KelAuthException.h"

using namespace brivon;
using namespace brivon::testing;

namespace {

// Differs from the stored claims in name, providers and marketing, while id and locale agree.
// Tests use those differences to tell whether the user came from the claims or from the API.
const QByteArray profile = R"({"id":"user-7","email":"bia@example.test","name":"Bia Perfil","emailVerified":true,
  "locale":"es","providers":["PLATFORM","GOOGLE"],"admin":false,"marketing":false})";

// One loopback server plays both the identity service and the product API, which is why most
// worlds get the same address twice. A test first fills the keyring, then builds an AccountWorld,
// whose restored() gives the state that follows from those entries. Replacing api changes the
// answers of the product API.
class AccountController : public ::testing::Test {
protected:
    void SetUp() override {
        // The keyring lies outside the test's objects, so entries from an earlier test would
        // otherwise be restored in this one.
        AccountWorld::clearKeyring();
        // The lambda looks up the member on each request. Tests can therefore assign api later,
        // even while a world is running; a copy made here would keep the default answers.
        issuer.api = [this](const HttpCall& call) { return api(call); };
    }

    // The product API: the profile, and whatever a test sets for the other paths.
    std::function<HttpReply(const HttpCall&)> api = [](const HttpCall& call) {
        if (call.path() == "/api/v1/me") return HttpReply::json(200, profile);
        return HttpReply::json(200, "{}");
    };
    std::vector<HttpCall> apiCalls(const QString& path) const { return issuer.server.callsTo(path); }

    // Writes a session of the older kind. expiresIn counts seconds from now, and withUser = false
    // leaves out the cached profile, without which the tokens do not count as a session.
    static void storeLegacy(qint64 expiresIn, bool withUser = true) {
        if (withUser) AccountWorld::store(AuthController::userKey, QString::fromUtf8(profile));
        AccountWorld::store(AuthController::refreshKey, "legacy-refresh");
        AccountWorld::store(AuthController::accessKey, "legacy-access");
        AccountWorld::store(AuthController::expiresKey,
                            QDateTime::currentDateTime().addSecs(expiresIn).toString(Qt::ISODateWithMs));
    }
    // Tokens and user id all differ from what storeLegacy writes, so a test can see that this
    // answer was taken over.
    static HttpReply legacyBundle() {
        return HttpReply::json(200, R"({"accessToken":"legacy-access-2","refreshToken":"legacy-refresh-2","expiresIn":900,
          "user":{"id":"old-1","email":"old@example.test"}})");
    }

    // Not a plain read: asking for the token can refresh it or end the session. It is empty when
    // no token can be had.
    std::optional<QString> token(AccountWorld& world) { return await(world.controller().accessToken()); }

    HandMadeIssuer issuer;
};

}  // namespace

TEST_F(AccountController, StoredPlatformTokensSignInWithTheClaimsUntilTheProfileArrives) {
    storeSignedIn(issuer, 3600);
    bool answer = false;
    // A silent reply keeps the profile request open, so the state can be examined while only the
    // claims are known. The flag is captured by reference and switched further down.
    api = [&](const HttpCall&) { return answer ? HttpReply::json(200, profile) : HttpReply{.silent = true}; };
    AccountWorld world(issuer.issuer(), issuer.issuer());
    const AuthState restored = world.restored();
    ASSERT_TRUE(restored.isSignedIn());
    EXPECT_FALSE(restored.legacy);
    EXPECT_EQ(restored.user->id, "user-7");
    EXPECT_EQ(restored.user->name, "Bia");
    EXPECT_EQ(restored.user->locale, "es") << "the claim up to its hyphen";
    EXPECT_EQ(restored.user->providers, QStringList{"PLATFORM"});
    // The profile says false, so true here also shows that it has not been applied.
    EXPECT_TRUE(restored.user->marketing);

    // A new run asks again and this time gets an answer.
    answer = true;
    AccountWorld next(issuer.issuer(), issuer.issuer());
    // The restore has to finish first, because the condition below dereferences the user, which a
    // signed-out state need not have.
    next.restored();
    ASSERT_TRUE(runUntil([&] { return next.state().user->name == "Bia Perfil"; }));
    EXPECT_EQ(next.state().user->providers, (QStringList{"PLATFORM", "GOOGLE"}));
    // The last call, since the unanswered request of the first world is in the list too.
    const HttpCall me = apiCalls("/api/v1/me").back();
    EXPECT_EQ(me.header("authorization"), "Bearer access-0");
    EXPECT_EQ(me.header("accept"), "application/json");
    EXPECT_EQ(me.header("accept-language"), "pt") << "the engine's language before a view sets one";
    // The profile is parsed and written again for the comparison, because the keyring holds the
    // text made by toJsonText and not the bytes the server sent.
    EXPECT_EQ(AccountWorld::stored(AuthController::userKey)->toUtf8(), ApiUser::fromJson(QJsonDocument::fromJson(profile).object()).toJsonText());
}

TEST_F(AccountController, ARejectedProfileAtStartSignsOutOtherFailuresDoNot) {
    // 401 and 403 reject the account itself, while 500 says nothing about it and must leave the
    // session alone.
    for (int status : {401, 403, 500}) {
        SCOPED_TRACE(status);
        AccountWorld::clearKeyring();
        storeSignedIn(issuer, 3600);
        api = [status](const HttpCall&) { return HttpReply::json(status, "{}"); };
        AccountWorld world(issuer.issuer(), issuer.issuer());
        world.restored();
        const bool out = status != 500;
        // For 401 and 403 the wait ends as soon as the sign-out happens. For 500 there is no event
        // to wait for, so the full 500 ms pass to give a wrong sign-out time to show. The result
        // is not used; the two checks below decide.
        runUntil([&] { return !world.state().isSignedIn(); }, out ? hangBound : std::chrono::milliseconds(500));
        EXPECT_EQ(world.state().isSignedIn(), !out);
        EXPECT_EQ(world.kel().hasTokens(), !out);
    }
}

TEST_F(AccountController, ALegacyRefreshTokenWithoutACachedUserIsNoSession) {
    storeLegacy(3600, false);
    AccountWorld world(issuer.issuer(), issuer.issuer());
    EXPECT_EQ(world.restored().kind, AuthState::Kind::signedOut);
    // Lets pending work run first, so a late change to the keyring would be seen by the checks
    // below.
    drainEvents();
    EXPECT_EQ(AccountWorld::stored(AuthController::refreshKey), "legacy-refresh") << "left as it was";
    EXPECT_EQ(AccountWorld::stored(AuthController::accessKey), "legacy-access");
}

TEST_F(AccountController, ALegacyTokenIsRefreshedOnlyWhenItExpiresWithinAMinute) {
    // The stored token's remaining seconds, the token expected afterwards and the number of
    // refresh requests expected.
    struct Case {
        qint64 expiresIn;
        const char* token;
        std::size_t refreshes;
    };
    // 120 seconds is outside the one-minute limit, so the stored token is used as it is. 30
    // seconds is inside, so one refresh replaces it.
    for (const Case& c : {Case{120, "legacy-access", 0}, Case{30, "legacy-access-2", 1}}) {
        SCOPED_TRACE(c.expiresIn);
        AccountWorld::clearKeyring();
        // The recorded calls of the previous case would otherwise be counted in this one.
        issuer.server.calls.clear();
        storeLegacy(c.expiresIn);
        api = [](const HttpCall& call) {
            return call.path() == "/api/v1/auth/refresh" ? legacyBundle() : HttpReply::json(200, profile);
        };
        AccountWorld world(issuer.issuer(), issuer.issuer());
        const AuthState restored = world.restored();
        EXPECT_TRUE(restored.isSignedIn());
        EXPECT_TRUE(restored.legacy);
        // The restore takes the token step itself.
        const QString user = c.refreshes ? "old-1" : "user-7";
        // A refresh brings its own user, old-1, in place of the cached user-7. Waiting for that id
        // means the refresh is over before the token is asked for, so the count below also shows
        // that asking did not cause a second one.
        ASSERT_TRUE(runUntil([&] { return world.state().user->id == user; }));
        EXPECT_EQ(token(world), c.token);
        EXPECT_EQ(apiCalls("/api/v1/auth/refresh").size(), c.refreshes);
        // The rest examines the refresh request, which the 120-second case does not send.
        if (c.refreshes == 0) continue;
        const HttpCall refresh = apiCalls("/api/v1/auth/refresh")[0];
        EXPECT_EQ(QJsonDocument::fromJson(refresh.body).object().value("refreshToken").toString(), "legacy-refresh");
        // The refresh token travels in the body alone; the expiring access token is not sent
        // along.
        EXPECT_FALSE(refresh.hasHeader("authorization"));
        EXPECT_EQ(refresh.header("content-type"), "application/json");
        EXPECT_EQ(AccountWorld::stored(AuthController::refreshKey), "legacy-refresh-2");
        EXPECT_EQ(AccountWorld::stored(AuthController::accessKey), "legacy-access-2");
        // A refreshed session keeps its kind: it does not turn into a platform session.
        EXPECT_TRUE(world.state().legacy);
    }
}

TEST_F(AccountController, ARefusedLegacyRefreshEndsTheSessionNoAnswerKeepsIt) {
    // Ten seconds is within the minute, so a refresh is due in both parts of this test.
    storeLegacy(10);
    {
        // No answer: the session stays, with no token for now.
        AccountWorld world(issuer.issuer(), "http://127.0.0.1:1");
        world.restored();
        // An unreachable API is no refusal: there is no token, but the user stays signed in and
        // the refresh token is kept for a later try.
        EXPECT_EQ(token(world), std::nullopt);
        EXPECT_TRUE(world.state().isSignedIn());
        EXPECT_EQ(AccountWorld::stored(AuthController::refreshKey), "legacy-refresh");
    }
    // From here the API answers and refuses. The second world starts from the keyring entries that
    // the first one left in place.
    api = [](const HttpCall&) { return HttpReply::json(401, R"({"code":"INVALID_TOKEN"})"); };
    AccountWorld world(issuer.issuer(), issuer.issuer());
    world.restored();
    ASSERT_TRUE(runUntil([&] { return world.state().kind == AuthState::Kind::signedOut; }));
    EXPECT_EQ(token(world), std::nullopt);
    // The state may change before the keyring is cleared, so pending work runs before the entries
    // are checked.
    drainEvents();
    // All four legacy entries must go, including the cached user.
    for (const QString& key : {AuthController::refreshKey, AuthController::accessKey, AuthController::expiresKey,
                               AuthController::userKey})
        EXPECT_FALSE(AccountWorld::stored(key)) << key.toStdString();
}

TEST_F(AccountController, ABrowserSignInEndsALegacySessionAndLogsItOut) {
    storeLegacy(3600);
    AccountWorld world(issuer.issuer(), issuer.issuer());
    ASSERT_TRUE(world.restored().legacy);
    issuer.answerSignIns(world);
    // With follow off, the test plays the return from the browser itself, by calling
    // browserReturns() once signIn has been started.
    world.browser.follow = false;
    auto signIn = world.controller().signIn(QStringLiteral("pt"));
    world.browserReturns();
    EXPECT_EQ(world.browser.openedParameter("ui_locales"), "pt-BR");
    // await also rethrows a failure, so the checks below are reached only after a completed
    // sign-in.
    await(signIn);

    EXPECT_FALSE(world.state().legacy);
    EXPECT_EQ(world.state().user->name, "Bia Perfil");
    // The logout of the old session is not part of what signIn waits for, so it may arrive later.
    ASSERT_TRUE(runUntil([&] { return apiCalls("/api/v1/auth/logout").size() == 1; }));
    EXPECT_EQ(QJsonDocument::fromJson(apiCalls("/api/v1/auth/logout")[0].body).object().value("refreshToken").toString(),
              "legacy-refresh");
    EXPECT_FALSE(AccountWorld::stored(AuthController::refreshKey));
    EXPECT_FALSE(AccountWorld::stored(AuthController::accessKey));
    // The first profile request of all carries the new platform token, so restoring the legacy
    // session asked for no profile.
    EXPECT_EQ(apiCalls("/api/v1/me")[0].header("authorization"),
              "Bearer " + AccountWorld::storedTokens()->value("access_token").toString().toUtf8());
}

TEST_F(AccountController, AProfileRefusedRightAfterSignInSignsOutWithoutTheEndSessionPage) {
    // The same status leaves a session standing when the app starts, but right after a sign-in it
    // ends it.
    api = [](const HttpCall&) { return HttpReply::json(500, ""); };
    AccountWorld world(issuer.issuer(), issuer.issuer());
    world.restored();
    issuer.answerSignIns(world);
    world.browser.follow = false;
    auto signIn = world.controller().signIn(QStringLiteral("en"));
    world.browserReturns();
    // Gives the exception if the sign-in failed with this type, so its fields can be examined.
    const auto failure = failureOf<ApiException>(signIn);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->statusCode(), 500);
    // Without a body there is no code to read, so code and message are both built from the status.
    EXPECT_EQ(failure->code(), "HTTP_500") << "an answer without a body";
    EXPECT_EQ(failure->message(), "Erro 500");
    EXPECT_EQ(world.state().kind, AuthState::Kind::signedOut);
    // The tokens that this sign-in had just obtained are dropped again.
    EXPECT_FALSE(world.kel().hasTokens());
    EXPECT_EQ(world.browser.opened.size(), 1) << "only the sign-in page";
}

TEST_F(AccountController, WithoutAnAnswerFromTheApiTheSignInStandsWithTheClaims) {
    AccountWorld world(issuer.issuer(), "http://127.0.0.1:1");
    world.restored();
    issuer.answerSignIns(world);
    world.browser.follow = false;
    auto signIn = world.controller().signIn(QStringLiteral("en"));
    world.browserReturns();
    // Must not throw: an API that cannot be reached is treated differently from one that answers
    // with an error, and the user is taken from the claims.
    await(signIn);
    EXPECT_TRUE(world.state().isSignedIn());
    EXPECT_EQ(world.state().user->email, "bia@example.test");
}

TEST_F(AccountController, MarketingDeletionAndSignOut) {
    api = [](const HttpCall& call) {
        // Checked before the method, so that the PATCH gets the changed user; a DELETE goes on to
        // the next line and the remaining calls get the profile.
        if (call.path() == "/api/v1/me/preferences")
            return HttpReply::json(200, R"({"id":"user-7","email":"bia@example.test","marketing":true})");
        if (call.method == "DELETE") return HttpReply::json(204, "");
        return HttpReply::json(200, profile);
    };
    storeSignedIn(issuer, 3600);
    AccountWorld world(issuer.issuer(), issuer.issuer());
    world.restored();
    // The claims already say marketing is true, and only the profile turns it to false. Without
    // this wait the check after setMarketing could pass with nothing changed.
    ASSERT_TRUE(runUntil([&] { return world.state().user->name == "Bia Perfil"; }));

    await(world.controller().setMarketing(true));
    const HttpCall patch = apiCalls("/api/v1/me/preferences")[0];
    EXPECT_EQ(patch.method, "PATCH");
    // The body holds just the changed setting, not the whole user.
    EXPECT_EQ(QJsonDocument::fromJson(patch.body).object(), QJsonObject({{"marketing", true}}));
    EXPECT_TRUE(world.state().user->marketing);
    EXPECT_TRUE(AccountWorld::stored(AuthController::userKey)->contains("\"marketing\":true"));

    // The end-session page is opened but nobody returns from it; deleteAccount must finish all the
    // same.
    world.browser.follow = false;
    await(world.controller().deleteAccount());
    // The deletion is the last call to this path, so no profile is requested for the deleted
    // account.
    ASSERT_EQ(apiCalls("/api/v1/me").back().method, "DELETE");
    EXPECT_EQ(world.state().kind, AuthState::Kind::signedOut);
    EXPECT_FALSE(AccountWorld::stored(AuthController::userKey));
    EXPECT_FALSE(AccountWorld::stored(SessionTokenStore::key));
    EXPECT_EQ(world.browser.opened.last().path(), "/logout") << "the end-session page";
}

TEST_F(AccountController, AFailedDeletionChangesNothing) {
    api = [](const HttpCall& call) {
        // Only the deletion is refused. The profile still succeeds, so a lost session could not be
        // blamed on it.
        return call.method == "DELETE" ? HttpReply::json(409, R"({"code":"ACCOUNT_LINKED","message":"x"})")
                                       : HttpReply::json(200, profile);
    };
    storeSignedIn(issuer, 3600);
    AccountWorld world(issuer.issuer(), issuer.issuer());
    world.restored();
    // The refusal reaches the caller as an exception, and the local session must not be cleared
    // before the server has agreed.
    const auto failure = failureOf<ApiException>(world.controller().deleteAccount());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), "ACCOUNT_LINKED");
    EXPECT_TRUE(world.state().isSignedIn());
    EXPECT_TRUE(world.kel().hasTokens());
}

TEST_F(AccountController, LosingThePlatformSessionSignsOutEverywhere) {
    // With ten seconds left, the access token is due for a refresh, which the next line has
    // refused.
    storeSignedIn(issuer, 10);
    issuer.token = [](const HttpCall&) { return HttpReply::json(400, R"({"error":"invalid_grant"})"); };
    AccountWorld world(issuer.issuer(), issuer.issuer());
    EXPECT_TRUE(world.restored().isSignedIn());
    EXPECT_EQ(token(world), std::nullopt);
    // Checked without a further wait: by the time the empty token arrives, the state has already
    // changed.
    EXPECT_EQ(world.state().kind, AuthState::Kind::signedOut);
    drainEvents();
    EXPECT_FALSE(AccountWorld::stored(AuthController::userKey));
}

TEST_F(AccountController, WithoutAnIdentityServiceNothingIsRestored) {
    // Usable tokens are stored, so being signed out below is due to the missing issuer address
    // alone.
    storeSignedIn(issuer, 3600);
    AccountWorld world(QString(), issuer.issuer());
    EXPECT_FALSE(world.controller().isSignInAvailable());
    EXPECT_EQ(world.restored().kind, AuthState::Kind::signedOut);
    EXPECT_EQ(token(world), std::nullopt);
    // The API address is valid here, yet neither the identity service nor the API gets a single
    // request.
    EXPECT_TRUE(issuer.server.calls.empty());
}

TEST(AccountParts, KelLocaleAndProfiles) {
    // Only Portuguese gains a region. German stands for a language that is not supported, which
    // falls back to English.
    const std::vector<std::pair<const char*, const char*>> locales{{"pt", "pt-BR"}, {"es", "es"}, {"it", "it"}, {"en", "en"}, {"de", "en"}};
    for (const auto& [language, locale] : locales) EXPECT_EQ(kelLocale(language), locale) << language;

    // id and email are enough; the other fields take defaults.
    const ApiUser defaults = ApiUser::fromJson(QJsonDocument::fromJson(R"({"id":"1","email":"e"})").object());
    EXPECT_EQ(defaults.locale, "pt");
    EXPECT_TRUE(defaults.marketing);
    // Compared as text, so the order of the keys counts too. A QJsonObject would write them
    // sorted, with admin first.
    EXPECT_EQ(defaults.toJsonText(),
              R"({"id":"1","email":"e","name":"","emailVerified":false,"locale":"pt","providers":[],"admin":false,"marketing":true})");
    // No id, a text where a boolean belongs, and a number among the providers. A missing optional
    // field gets its default, but one of the wrong type is an error.
    for (const char* wrong : {R"({"email":"e"})", R"({"id":"1","email":"e","admin":"yes"})", R"({"id":"1","email":"e","providers":[1]})"})
        EXPECT_THROW(ApiUser::fromJson(QJsonDocument::fromJson(wrong).object()), std::invalid_argument) << wrong;
}

TEST(AccountParts, ApiFailuresAreApiExceptions) {
    LoopbackHttpServer server;
    server.answer = [](const HttpCall& call) {
        if (call.path() == "/api/v1/me") return HttpReply::json(422, R"({"code":"VALIDATION","message":"Check it"})");
        return HttpReply{.silent = true};
    };
    // The base address ends in a slash on purpose, to test how it is joined with the path. The
    // language is passed as a function rather than a fixed text.
    AuthApi api(QUrl(server.base() + "/"), [] { return QStringLiteral("it"); }, &QDateTime::currentDateTimeUtc);
    try {
        await(api.me("t"));
        // Reached only if no exception came. The try block is used because the fields of the
        // exception are checked as well as its type.
        ADD_FAILURE();
    } catch (const ApiException& error) {
        EXPECT_EQ(error.statusCode(), 422);
        EXPECT_EQ(std::string(error.what()), "VALIDATION: Check it");
    }
    EXPECT_EQ(server.calls[0].header("accept-language"), "it");
    EXPECT_EQ(server.calls[0].target, "/api/v1/me") << "one slash between base and path";
    // A short wait only where the server stays silent: a loaded machine may need longer for an answer.
    AuthApi impatient(QUrl(server.base() + "/"), [] { return QStringLiteral("it"); }, &QDateTime::currentDateTimeUtc,
                      std::chrono::milliseconds(300));
    // The logout path is never answered, so the call ends when its 300 ms are over.
    try {
        await(impatient.logout("r"));
        ADD_FAILURE();
    } catch (const ApiException& error) {
        // Status 0 means that no HTTP answer came at all; the code NETWORK then says why.
        EXPECT_EQ(error.statusCode(), 0);
        EXPECT_EQ(error.code(), "NETWORK");
    }
}

TEST(AccountParts, ServiceAddressesAreHttpsOrLoopback) {
    const std::vector<std::pair<const char*, bool>> cases{
        {"https://auth.example.com", true}, {"http://127.0.0.1:8080", true}, {"http://localhost:3000/api", true},
        {"http://[::1]:9000", true},        {"http://example.com", false},   {"http://10.0.0.1", false},
        {"ftp://example.com", false},       {"example.com", false},          {"https://", false},
    };
    for (const auto& [text, usable] : cases)
        EXPECT_EQ(usableServiceUrl(QString::fromLatin1(text), "kelIssuer").has_value(), usable) << text;
}
