// Runs with a session bus address that leads nowhere: no secure store can be reached.
#include "HandMadeIssuer.h"

using namespace brivon;
using namespace brivon::testing;

namespace {

// Drives a whole sign-in when the keyring cannot be reached and checks what survives and what is
// logged. A first world signs in, refreshes and gives its tokens out from memory, and a second
// world, built after the first is gone, must start signed out. Both report into one message list,
// which is searched at the end for each secret the first world handled.
QStringList logged;
// Qt takes a plain function pointer here, so the handler cannot capture and writes to a list at
// file scope.
void keepMessages(QtMsgType, const QMessageLogContext&, const QString& message) {
    logged.append(message);
}

}  // namespace

TEST(AccountWithoutSecureStore, ASignInLastsForTheRunOnlyAndNoSecretIsLogged) {
    HandMadeIssuer issuer;
    issuer.api = [](const HttpCall& call) {
        if (call.path() == "/api/v1/me") return HttpReply::json(200, R"({"id":"user-7","email":"bia@example.test"})");
        return HttpReply::json(200, "{}");
    };
    const QtMessageHandler previous = qInstallMessageHandler(keepMessages);
    QStringList secrets;
    {
        AccountWorld world(issuer.issuer(), issuer.issuer());
        ASSERT_FALSE(world.restored().isSignedIn());
        issuer.answerSignIns(world);
        world.browser.follow = false;
        auto signIn = world.controller().signIn(QStringLiteral("en"));
        world.browserReturns(QStringLiteral("code=code-of-this-sign-in"));
        await(signIn);
        ASSERT_TRUE(world.state().isSignedIn());
        EXPECT_EQ(world.state().user->email, "bia@example.test");

        // The tokens live in memory: they are used, refreshed and given out again.
        const auto first = await(world.controller().accessToken());
        ASSERT_TRUE(first);
        // The service grants 3600 seconds, so this shift uses up the whole lifetime and the next
        // request must refresh.
        world.clockOffset = 3600;
        const auto refreshed = await(world.controller().accessToken());
        ASSERT_TRUE(refreshed);
        EXPECT_NE(*refreshed, *first);
        EXPECT_EQ(issuer.tokenCalls().back().formValue("grant_type"), "refresh_token");
        // Access tokens are numbered per answer, so an equal value means no further grant took
        // place.
        EXPECT_EQ(await(world.controller().accessToken()), refreshed);
        secrets = {*first, *refreshed, QStringLiteral("refresh-1"), QStringLiteral("code-of-this-sign-in")};
    }
    // The next run finds nothing.
    AccountWorld later(issuer.issuer(), issuer.issuer());
    EXPECT_FALSE(later.restored().isSignedIn());
    qInstallMessageHandler(previous);

    // Two worlds ran, hence two warnings.
    EXPECT_EQ(logged.filter(QStringLiteral("[auth] cofre seguro indisponível")).size(), 2) << "once per run";
    for (const QString& secret : secrets)
        for (const QString& line : logged) EXPECT_FALSE(line.contains(secret)) << line.toStdString();
}
