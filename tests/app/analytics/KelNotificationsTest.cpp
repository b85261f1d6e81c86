// The notification service against the loopback identity service: registration, the inbox with
// its per-user cache, changes applied at once and queued while the network fails, pings and the
// device's end at sign-out.
#include "PlatformWorld.h"

#include "analytics/KelAnalytics.h"
#include "auth/KelAuthException.h"

#include <QRegularExpression>

using namespace brivon;
using namespace brivon::testing;

// One start() call has to do both jobs in order: the PUT that registers the device comes first,
// then the GET of the inbox. The expected path is built from the installation id the service made
// itself, so the id is checked for its 32 lowercase hex digits beforehand.
TEST(KelNotifications, StartRegistersThisInstallationAndLoadsTheInbox) {
    PlatformWorld platform;
    platform.engage = [](const HttpCall&) { return inboxReply({inboxItemJson("n-1"), inboxItemJson("n-2", true)}, 1); };
    KelNotifications& notifications = platform.notifications();
    await(notifications.start());
    ASSERT_TRUE(notifications.installationId());
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(*notifications.installationId()).hasMatch());
    EXPECT_EQ(platform.notificationCalls(),
              (QStringList{"PUT /api/v1/me/devices/" + *notifications.installationId(), "GET /engage/api/v1/me/inbox"}));
    const HttpCall registration = platform.callsStartingWith("/api/v1/me/devices/").front();
    EXPECT_EQ(bodyOf(registration)["platform"].toString(), "LINUX");
    EXPECT_EQ(bodyOf(registration)["locale"].toString(), "es-AR");
    // No push token has arrived in this world, so the key must be left out altogether; contains()
    // would also be true for a null or an empty text.
    EXPECT_FALSE(bodyOf(registration).contains("pushToken"));
    EXPECT_EQ(registration.header("Authorization"), "Bearer access-user-7");
    EXPECT_EQ(QUrl::fromEncoded(platform.callsStartingWith("/engage/").front().target).query(), "limit=50");
    EXPECT_TRUE(notifications.isRegistered());
    EXPECT_EQ(notifications.items().size(), 2u);
    // Of the two items n-2 is already read, which leaves the one unread that the reply states.
    EXPECT_EQ(notifications.unread(), 1);
    EXPECT_TRUE(platform.preferences().text("kel_platform.inbox.brivon-app.user-7"));

    // Registration asked for three times while one runs: exactly one more follows.
    platform.issuer.server.calls.clear();
    // The three calls follow each other without a wait between them. The first one runs; the
    // second and the third fall together into a single follow-up, so two PUTs go out, not three.
    auto first = notifications.registerDevice();
    notifications.registerDevice();
    auto third = notifications.registerDevice();
    await(first);
    await(third);
    EXPECT_TRUE(runUntil([&] { return platform.callsStartingWith("/api/v1/me/devices/").size() == 2; }));
    // Reaching two calls only proves that at least two were made. Draining the events gives a
    // wrong third PUT the chance to show up before the count is checked again.
    drainEvents();
    EXPECT_EQ(platform.callsStartingWith("/api/v1/me/devices/").size(), 2u);
}

TEST(KelNotifications, ChangesApplyAtOnceAndWaitOfflineUntilTheNextRefresh) {
    PlatformWorld platform;
    platform.engage = [](const HttpCall&) {
        return inboxReply({inboxItemJson("n-1"), inboxItemJson("n-2"), inboxItemJson("n-3", true)}, 2);
    };
    KelNotifications& notifications = platform.notifications();
    await(notifications.start());

    // The server is down for changes.
    platform.engage = [](const HttpCall& call) {
        // Only POSTs fail here. A GET would still succeed, so a refresh that passed over the
        // waiting changes would show itself as an extra call in the list checked further down.
        if (call.method == "POST") return HttpReply::json(503, "{}");
        return inboxReply({inboxItemJson("n-2")}, 1);
    };
    // The 503 does not come out of await(): a change that cannot be sent counts as queued, not as
    // failed. Starting from three items with two unread, removing the unread n-1 leaves two and
    // one. The unknown id changes neither number but is queued all the same.
    await(notifications.remove({"n-1"}));
    await(notifications.remove({"missing"}));
    ASSERT_EQ(notifications.items().size(), 2u);
    EXPECT_EQ(notifications.unread(), 1);
    await(notifications.markAllRead());
    EXPECT_EQ(notifications.unread(), 0);
    EXPECT_FALSE(notifications.items()[0].isUnread());
    const auto queued = platform.preferences().text(notifications.pendingKey());
    ASSERT_TRUE(queued);
    // One entry for each change, in the order made: delete n-1, delete missing, mark all read.
    EXPECT_EQ(QJsonDocument::fromJson(queued->toUtf8()).array().size(), 3);

    // Still down: the queue stays whole and the inbox is not asked.
    platform.issuer.server.calls.clear();
    // Unlike the changes, refresh() does report the failure. It stops at the first queued change
    // the server refuses to take, hence one POST although three are waiting, and no GET.
    EXPECT_THROW(await(notifications.refresh()), KelAuthException);
    EXPECT_EQ(platform.notificationCalls(), QStringList{"POST /engage/api/v1/me/inbox/delete"});
    // The stored text is compared as a whole, so neither the entries nor their order may change
    // after a failed attempt.
    EXPECT_EQ(platform.preferences().text(notifications.pendingKey()), queued);

    // Back: the changes go in order before the inbox is asked.
    platform.issuer.server.calls.clear();
    platform.engage = [](const HttpCall& call) {
        if (call.method == "POST") return HttpReply::json(200, R"({"unread":0})");
        return inboxReply({inboxItemJson("n-2", true)}, 0);
    };
    await(notifications.refresh());
    EXPECT_EQ(platform.notificationCalls(),
              (QStringList{"POST /engage/api/v1/me/inbox/delete", "POST /engage/api/v1/me/inbox/delete",
                           "POST /engage/api/v1/me/inbox/read", "GET /engage/api/v1/me/inbox"}));
    // The slash at the end of the prefix leaves out the GET of the inbox itself, so indexes 0 to 2
    // are exactly the three changes in the order they were sent.
    const auto sent = platform.callsStartingWith("/engage/api/v1/me/inbox/");
    EXPECT_EQ(bodyOf(sent[0]), (QJsonObject{{"ids", QJsonArray{"n-1"}}}));
    EXPECT_EQ(bodyOf(sent[2]), (QJsonObject{{"all", true}}));
    // Once the last change is through, the key itself is removed; an empty array left behind would
    // fail here.
    EXPECT_FALSE(platform.preferences().contains(notifications.pendingKey()));
    EXPECT_EQ(notifications.items().size(), 1u);
}

TEST(KelNotifications, TwoUsersKeepTheirOwnCachesAndShareTheInstallation) {
    PlatformWorld platform;
    platform.engage = [](const HttpCall&) { return inboxReply({inboxItemJson("for-7")}, 1); };
    KelNotifications& notifications = platform.notifications();
    await(notifications.start());
    const QString installation = *notifications.installationId();
    const QString cacheOf7 = notifications.cacheKey();

    platform.issuer.server.calls.clear();
    await(platform.world->kel().signOut(false));
    // The device went while the user's token still counted.
    const auto ended = platform.callsStartingWith("/api/v1/me/devices/");
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].method, "DELETE");
    EXPECT_EQ(ended[0].header("Authorization"), "Bearer access-user-7");
    EXPECT_TRUE(runUntil([&] { return notifications.items().empty(); }));
    EXPECT_EQ(notifications.unread(), 0);
    EXPECT_FALSE(notifications.isRegistered());
    // Signed out: a refresh asks nothing and writes no cache.
    await(notifications.refresh());
    // The calls were cleared before the sign-out, so this zero covers the sign-out as well as the
    // refresh after it.
    EXPECT_EQ(platform.callsStartingWith("/engage/").size(), 0u);

    platform.engage = [](const HttpCall&) { return inboxReply({inboxItemJson("for-8a"), inboxItemJson("for-8b")}, 2); };
    storeSignedInAs(platform.issuer, "user-8");
    // Nothing calls start() or refresh() for user-8. The service has to notice the restored
    // session and load the inbox by itself, which is why the test waits for the two items.
    await(platform.world->kel().restore());
    EXPECT_TRUE(runUntil([&] { return notifications.items().size() == 2; }));
    EXPECT_EQ(*notifications.installationId(), installation);
    EXPECT_NE(notifications.cacheKey(), cacheOf7);
    const auto cachedIds = [&](const QString& key) {
        QStringList ids;
        for (const QJsonValue& item : QJsonDocument::fromJson(platform.preferences().text(key)->toUtf8())["items"].toArray())
            ids << item["id"].toString();
        return ids;
    };
    // The cache of user-7 outlives both the sign-out and the inbox of user-8, because each user's
    // items lie under a key of their own.
    EXPECT_EQ(cachedIds(cacheOf7), QStringList{"for-7"});
    EXPECT_TRUE(runUntil([&] { return cachedIds(notifications.cacheKey()) == QStringList({"for-8a", "for-8b"}); }));
}

TEST(KelNotifications, PingsReportForegroundTimeAndRegisterAgainAfter404) {
    PlatformWorld platform;
    KelNotifications& notifications = platform.notifications();
    await(notifications.start());
    platform.issuer.server.calls.clear();
    platform.world->clockOffset = 2 * 3600;
    int pinged = 0;
    // The counter is raised only by pings: the first gets 404, later ones 200. The PUT that
    // follows the 404 is answered with 200, so the new registration succeeds.
    platform.devices = [&](const HttpCall& call) {
        if (call.path().endsWith("/ping")) return HttpReply::json(++pinged == 1 ? 404 : 200, "{}");
        return HttpReply::json(200, "{}");
    };
    await(notifications.ping());
    const QString device = "/api/v1/me/devices/" + *notifications.installationId();
    EXPECT_EQ(platform.notificationCalls(), (QStringList{"POST " + device + "/ping", "PUT " + device}));
    // The clock was moved on by 2 * 3600 = 7200 seconds, yet the ping reports 3600: a single ping
    // counts one hour at most.
    EXPECT_EQ(bodyOf(platform.callsStartingWith(device + "/ping")[0])["foregroundSeconds"].toInt(), 3600);
    EXPECT_TRUE(notifications.isRegistered());

    // With the platform's statistics off no ping goes.
    platform.preferences().setFlag(KelAnalytics::enabledKey, false);
    platform.issuer.server.calls.clear();
    await(notifications.ping());
    EXPECT_TRUE(platform.notificationCalls().isEmpty());

    // A network failure of a ping only writes its line.
    platform.preferences().setFlag(KelAnalytics::enabledKey, true);
    platform.devices = [](const HttpCall&) { return HttpReply::json(502, "{}"); };
    // paused() is not awaited, so the test watches for the call to arrive. The list was cleared
    // before the silent ping above, so anything found here is new.
    notifications.paused();
    EXPECT_TRUE(runUntil([&] { return !platform.callsStartingWith(device + "/ping").empty(); }));
}
