// The platform's usage statistics: name rules, the queue in the preferences, uploads to the
// insights API with the sign-in's token (refreshed after a 401), and the back-off after failures.
#include "PlatformWorld.h"

#include "analytics/KelAnalytics.h"

using namespace brivon;
using namespace brivon::testing;

namespace {

// The analytics is read from the platform's own container, so it works with the same preferences
// and sign-in that the test arranges. The reference is good only while `platform` lives.
KelAnalytics& analyticsOf(PlatformWorld& platform) {
    return *platform.world->container->read(kelAnalyticsProvider);
}

}  // namespace

TEST(PlatformAnalyticsNames, EventAndScreenNameRules) {
    // The table holds both sides of each limit: four dotted parts pass and five fail, 64
    // characters pass and 65 fail.
    const std::vector<std::pair<QString, bool>> events{
        {"screen.view", true},       {"a.b.c.d", true},       {"a.b.c.d.e", false},         {"Layer.add", false},
        {"layer add", false},        {"", false},             {QString(64, u'a'), true},    {QString(65, u'a'), false},
        {"export.fail_2", true},     {".layer", false},       {"layer.", false},
    };
    for (const auto& [name, valid] : events) EXPECT_EQ(KelAnalytics::isValidEventName(name), valid) << name.toStdString();
    // One leading slash is dropped, but "/" alone stays as it is. A name that breaks the rules
    // gives no screen at all instead of a shortened or repaired one.
    const std::vector<std::pair<QString, std::optional<QString>>> screens{
        {"/editor", "editor"}, {"editor", "editor"}, {"/", "/"},         {"two words", std::nullopt},
        {"a:b/c-d.e", "a:b/c-d.e"}, {QString(65, u'x'), std::nullopt}, {"", std::nullopt}};
    for (const auto& [name, screen] : screens) EXPECT_EQ(KelAnalytics::screenName(name), screen) << name.toStdString();
}

TEST(PlatformAnalytics, QueuesInThePreferencesAndUploadsWithTheSignInsToken) {
    PlatformWorld platform;
    KelAnalytics& analytics = analyticsOf(platform);
    await(analytics.start());
    analytics.screen(QStringLiteral("/editor"));
    // Without its slash the first name is the same "editor", so this second call adds nothing.
    // With the badly named event below refused as well, four calls leave two events.
    analytics.screen(QStringLiteral("editor"));
    QVariantMap many;
    // Zero padding gives the keys k00 to k24. That is 25 properties, of which the event keeps 20.
    for (int i = 0; i < 25; ++i) many.insert(QStringLiteral("k%1").arg(i, 2, 10, QLatin1Char('0')), i);
    analytics.logEvent(QStringLiteral("layer.add"), many);
    analytics.logEvent(QStringLiteral("Bad.Name"));
    ASSERT_EQ(analytics.recorder().queued(), 2);
    EXPECT_EQ(analytics.recorder().events()[0]["name"].toString(), "screen.view");
    EXPECT_EQ(analytics.recorder().events()[0]["screen"].toString(), "editor");
    EXPECT_EQ(analytics.recorder().events()[1]["props"].toObject().size(), 20);

    // The first answer refuses the token; the client refreshes it and sends again.
    int answered = 0;
    platform.insights = [&](const HttpCall&) { return HttpReply::json(++answered == 1 ? 401 : 200, "{}"); };
    await(analytics.flush());
    const auto uploads = platform.callsStartingWith("/insights/api/v1/me/batches");
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].header("Authorization"), "Bearer access-user-7");
    EXPECT_NE(uploads[1].header("Authorization"), uploads[0].header("Authorization"));
    // The sign-in was written straight into the keyring, not fetched from the issuer, so the one
    // token call is the refresh that follows the 401.
    EXPECT_EQ(platform.issuer.tokenCalls().size(), 1u);
    const QJsonObject body = QJsonDocument::fromJson(uploads[1].body).object();
    EXPECT_EQ(body["events"].toArray().size(), 2);
    const QJsonObject device = body["sessions"].toArray()[0].toObject()["device"].toObject();
    EXPECT_EQ(device["platform"].toString(), "linux");
    EXPECT_FALSE(device["appBuild"].toString().isEmpty()) << "the build number, 0 outside git";
    EXPECT_EQ(analytics.recorder().queued(), 0);
    EXPECT_EQ(analytics.backoff().count(), 0);
}

TEST(PlatformAnalytics, FailedUploadsBackOffDoublingUpTo1800Seconds) {
    PlatformWorld platform;
    KelAnalytics& analytics = analyticsOf(platform);
    await(analytics.start());
    analytics.logEvent(QStringLiteral("project.create"));
    platform.insights = [](const HttpCall&) { return HttpReply::json(503, "{}"); };
    // Only insights paths are counted. The waits below add up to 5400 seconds, past the 3600 for
    // which the stored token is good, and token calls must not disturb the count.
    const auto uploads = [&] { return platform.callsStartingWith("/insights/").size(); };
    // The wait doubles from 120 up to 960. The next doubling would be 1920, so it stops at 1800,
    // and the repeated 1800 shows that it stays there.
    for (const int wait : {120, 240, 480, 960, 1800, 1800}) {
        const std::size_t before = uploads();
        await(analytics.flush());
        EXPECT_EQ(uploads(), before + 1);
        EXPECT_EQ(analytics.backoff().count(), wait);
        // Inside the wait nothing is tried.
        platform.world->clockOffset += wait - 1;
        // In the first round this is 119 seconds after the failure, still too early. The last
        // second, added below, makes the next round's flush go out exactly when the wait ends.
        await(analytics.flush());
        EXPECT_EQ(uploads(), before + 1);
        platform.world->clockOffset += 1;
    }
    platform.insights = [](const HttpCall&) { return HttpReply::json(200, "{}"); };
    // The loop ended with its last wait used up, so this flush is allowed at once. One success
    // clears both the wait and the time of the next attempt.
    await(analytics.flush());
    EXPECT_EQ(analytics.backoff().count(), 0);
    EXPECT_FALSE(analytics.nextAttempt());
    EXPECT_EQ(analytics.recorder().queued(), 0);

    // Signed out: nothing goes.
    await(platform.world->kel().signOut(false));
    analytics.logEvent(QStringLiteral("project.create"));
    const std::size_t before = uploads();
    await(analytics.flush());
    EXPECT_EQ(uploads(), before);
    // Signing out holds back the upload, not the recording: the event stays in the queue.
    EXPECT_EQ(analytics.recorder().queued(), 1);
}

TEST(PlatformAnalytics, SwitchedOffInTheSettingsNothingIsLoggedAndTheStoredQueueEmptied) {
    PlatformWorld platform;
    platform.preferences().setText(KelAnalytics::queueKey,
                                   R"({"events":[{"id":"x","sessionId":"s","name":"old"}],"sessions":[]})");
    KelAnalytics& analytics = analyticsOf(platform);
    await(analytics.setEnabled(false));
    await(analytics.start());
    analytics.logEvent(QStringLiteral("project.create"));
    EXPECT_EQ(analytics.recorder().queued(), 0);
    // Emptying writes the two empty lists back under the key. The key itself stays, which the
    // dereference relies on.
    EXPECT_EQ(*platform.preferences().text(KelAnalytics::queueKey), R"({"events":[],"sessions":[]})");
    EXPECT_FALSE(analytics.storedEnabled());
}
