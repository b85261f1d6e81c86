// The app's usage statistics: the queue file, the cap, uploads in batches to a loopback product
// API, the session rule on a clock the test moves, and what is stored of event properties.
#include "LoopbackHttpServer.h"
#include "TestSupport.h"

#include "analytics/Analytics.h"
#include "analytics/DeviceSnapshot.h"
#include "analytics/EventProperties.h"
#include "platform/AppLifecycle.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>
#include <QTemporaryDir>
#include <QWidget>

using namespace brivon;
using namespace brivon::testing;

namespace {

// Gives each test its own clock, sign-in token, lifecycle and loopback server. The analytics
// object reads the first two through callbacks on `this`, so a test moves time or signs out by
// changing a member, and the object must not outlive the fixture.
class AppAnalytics : public ::testing::Test {
protected:
    std::unique_ptr<Analytics> make(QString folder = {}) {
        auto analytics = std::make_unique<Analytics>([this] { return now; }, QUrl(server.base()), lifecycle);
        analytics->setTokenSource([this] { return QtFuture::makeReadyFuture(token); });
        await(analytics->start(folder.isEmpty() ? std::nullopt : std::optional<QString>(folder)));
        return analytics;
    }
    // Numbers the events from 0 in `n`, so that a test can tell which of them were dropped.
    void trackMany(Analytics& analytics, int count) {
        for (int i = 0; i < count; ++i) analytics.track(QStringLiteral("layer.add"), {{QStringLiteral("n"), i}});
    }
    QJsonObject body(const HttpCall& call) const { return QJsonDocument::fromJson(call.body).object(); }
    int eventsIn(const HttpCall& call) const { return static_cast<int>(body(call)[QStringLiteral("events")].toArray().size()); }

    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    std::optional<QString> token = QStringLiteral("tok-1");
    std::shared_ptr<AppLifecycle> lifecycle = std::make_shared<AppLifecycle>();
    LoopbackHttpServer server;
    QTemporaryDir folder;
};

}  // namespace

// Tracks once before start() and once while disabled, and expects neither the hook nor the queue
// to notice; after enabling again, the same call reaches both.
TEST_F(AppAnalytics, NothingIsRecordedBeforeStartOrWhileDisabled) {
    Analytics analytics([this] { return now; }, QUrl(server.base()), lifecycle);
    int hooked = 0;
    analytics.setOnEvent([&](const QString&, const QVariantMap&) { ++hooked; });
    analytics.track(QStringLiteral("project.create"));
    await(analytics.start(std::nullopt));
    await(analytics.setEnabled(false));
    analytics.track(QStringLiteral("project.create"));
    EXPECT_EQ(hooked, 0);
    EXPECT_EQ(analytics.recorder().queued(), 0);
    await(analytics.setEnabled(true));
    analytics.track(QStringLiteral("project.create"), {{QStringLiteral("x"), QVariant()}});
    EXPECT_EQ(hooked, 1);
    ASSERT_EQ(analytics.recorder().queued(), 1);
    const QJsonObject record = analytics.recorder().events().front();
    EXPECT_EQ(record["name"].toString(), "project.create");
    EXPECT_EQ(record["id"].toString().size(), 32);
    EXPECT_EQ(record["sessionId"].toString(), *analytics.recorder().currentSessionId());
    // A map whose only value is dropped still leaves an empty "props".
    EXPECT_EQ(record["props"].toObject(), QJsonObject());
}

TEST_F(AppAnalytics, PropertiesKeepTextsNumbersBooleansAndEnumerationNames) {
    const QJsonObject stored = eventProperties({{"mode", QVariant::fromValue(QEvent::Resize)},
                                                {"x", QVariant()},
                                                {"n", 3},
                                                {"s", 2.5},
                                                {"b", true},
                                                {"t", "text"},
                                                {"list", QVariantList{1, 2}},
                                                {"map", QVariantMap{{"a", 1}}}});
    // The enumeration is stored by its name; the null value, the list and the map are left out,
    // not turned into text.
    EXPECT_EQ(stored, (QJsonObject{{"mode", "Resize"}, {"n", 3}, {"s", 2.5}, {"b", true}, {"t", "text"}}));
    QVariantMap many;
    // Two digits with a leading zero make QVariantMap's text order match the number order, so a
    // limit of 20 keeps k00 to k19 and k20 is the first left out.
    for (int i = 0; i < 25; ++i) many.insert(QStringLiteral("k%1").arg(i, 2, 10, QLatin1Char('0')), i);
    EXPECT_EQ(eventProperties(many, 20).size(), 20);
    EXPECT_FALSE(eventProperties(many, 20).contains("k20"));
}

TEST_F(AppAnalytics, QueueFileSurvivesARestartAndIsReplacedWhole) {
    {
        // The inner scope destroys the first instance before another one loads the same folder.
        auto analytics = make(folder.path());
        trackMany(*analytics, 3);
        token.reset();
        await(analytics->flush());
    }
    const QString file = folder.filePath(Analytics::queueFileName);
    ASSERT_TRUE(QFile::exists(file));
    // The queue file must be the only file in the folder, with no temporary file left beside it.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{Analytics::queueFileName});
    auto again = make(folder.path());
    EXPECT_EQ(again->recorder().queued(), 3);
    // The old session is loaded beside the new current one.
    EXPECT_EQ(again->recorder().sessions().size(), 2u);

    // Readable events before a broken session stay.
    QFile broken(file);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(R"({"events":[{"name":"a"},{"name":"b"}],"sessions":[{"id":1}]})");
    broken.close();
    EXPECT_EQ(make(folder.path())->recorder().queued(), 2);
    broken.open(QIODevice::WriteOnly);
    // Text that is no JSON at all counts as an empty queue, and start() still finishes.
    broken.write("not json");
    broken.close();
    EXPECT_EQ(make(folder.path())->recorder().queued(), 0);
}

TEST_F(AppAnalytics, TheCapDropsTheOldestButNotDuringAFlush) {
    auto analytics = make();
    // One more than the cap of 5000: n runs from 0 to 5000, event 0 goes and the front one is then
    // 1.
    trackMany(*analytics, 5001);
    EXPECT_EQ(analytics->recorder().queued(), 5000);
    EXPECT_EQ(analytics->recorder().events().front()["props"].toObject()["n"].toInt(), 1);

    QPromise<std::optional<QString>> held;
    // A token that does not come yet holds the flush open, so that events can be tracked in the
    // middle of it.
    analytics->setTokenSource([&] { return held.future(); });
    held.start();
    const QFuture<void> flushing = analytics->flush();
    trackMany(*analytics, 3);
    // 5000 + 3: while the flush runs, the queue may grow past the cap.
    EXPECT_EQ(analytics->recorder().queued(), 5003);
    held.addResult(std::nullopt);
    held.finish();
    await(flushing);
    EXPECT_EQ(analytics->recorder().queued(), 5003);
    // The end of the flush does not trim; the next event does, bringing 5004 back to 5000.
    trackMany(*analytics, 1);
    EXPECT_EQ(analytics->recorder().queued(), 5000);
}

TEST_F(AppAnalytics, BatchesOf500StopAtTheFirstFailure) {
    auto analytics = make();
    analytics->setDeviceSource([] { return QtFuture::makeReadyFuture(QVariantMap{{"platform", "linux"}}); });
    // This text is expected in the session's device data, beside the values from the device
    // source.
    analytics->display(QStringLiteral("1920x1080 Projector"));
    trackMany(*analytics, 1201);
    int answered = 0;
    server.answer = [&](const HttpCall&) { return HttpReply{.status = ++answered == 2 ? 503 : 200}; };
    await(analytics->flush());
    // The 1201 events need three batches; the second fails, so the third is not sent. Only the
    // first 500 leave the queue, and 701 stay.
    ASSERT_EQ(server.calls.size(), 2u);
    EXPECT_EQ(eventsIn(server.calls[0]), 500);
    EXPECT_EQ(analytics->recorder().queued(), 701);
    const HttpCall& first = server.calls[0];
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.path(), "/api/v1/stats");
    EXPECT_EQ(first.header("authorization"), "Bearer tok-1");
    const QJsonObject device = body(first)["sessions"].toArray()[0].toObject()["device"].toObject();
    EXPECT_EQ(device["platform"].toString(), "linux");
    EXPECT_EQ(device["displays"].toArray(), QJsonArray{"1920x1080 Projector"});

    server.calls.clear();
    server.answer = [](const HttpCall&) { return HttpReply{.status = 200}; };
    // 701 left over plus 500 new ones are 1201 again, sent in full this time as 500, 500 and 201.
    trackMany(*analytics, 500);
    await(analytics->flush());
    std::vector<int> sizes;
    for (const HttpCall& call : server.calls) sizes.push_back(eventsIn(call));
    EXPECT_EQ(sizes, (std::vector<int>{500, 500, 201}));
    EXPECT_EQ(analytics->recorder().queued(), 0);

    // Nothing queued, but the current session changed: one request with no events.
    server.calls.clear();
    // Time alone changes the session, as it lengthens it, which is enough for an upload.
    now = now.addSecs(5);
    await(analytics->flush());
    ASSERT_EQ(server.calls.size(), 1u);
    EXPECT_EQ(eventsIn(server.calls[0]), 0);
    EXPECT_EQ(body(server.calls[0])["sessions"].toArray().size(), 1);
}

TEST_F(AppAnalytics, RefusedBatchesAreDroppedOtherFailuresKept) {
    // Each pair is the HTTP status and how many of three events should remain. 400 and 422 refuse
    // the content, so sending it again would not help; for 401, 403, 500 and the redirect 302 the
    // events wait for a later try.
    const std::vector<std::pair<int, int>> cases{{200, 0}, {400, 0}, {422, 0}, {401, 3}, {403, 3}, {500, 3}, {302, 3}};
    for (const auto& [status, left] : cases) {
        SCOPED_TRACE(status);
        // A new instance without a folder starts with an empty queue, so that no case inherits
        // events from the one before.
        auto analytics = make();
        trackMany(*analytics, 3);
        server.answer = [status = status](const HttpCall&) { return HttpReply{.status = status}; };
        await(analytics->flush());
        EXPECT_EQ(analytics->recorder().queued(), left);
    }
    // Signed out: nothing is sent.
    server.calls.clear();
    token.reset();
    auto analytics = make();
    trackMany(*analytics, 3);
    await(analytics->flush());
    EXPECT_TRUE(server.calls.empty());
    EXPECT_EQ(analytics->recorder().queued(), 3);
}

TEST_F(AppAnalytics, ThirtyMinutesAwayKeepsTheSessionAndAMillisecondMoreStartsAnother) {
    auto analytics = make();
    const QString first = *analytics->recorder().currentSessionId();
    lifecycle->set(LifecycleState::paused);
    // Exactly 30 minutes in the background is still the same session: the limit itself is
    // included.
    now = now.addSecs(30 * 60);
    lifecycle->set(LifecycleState::resumed);
    EXPECT_EQ(*analytics->recorder().currentSessionId(), first);
    lifecycle->set(LifecycleState::paused);
    now = now.addMSecs(30 * 60 * 1000 + 1);
    lifecycle->set(LifecycleState::resumed);
    EXPECT_NE(*analytics->recorder().currentSessionId(), first);
    // The old session waits for its upload.
    EXPECT_EQ(analytics->recorder().sessions().size(), 2u);
}

TEST_F(AppAnalytics, AreasCountTheirTimeAndScreenGoesBackAfterAFailure) {
    auto analytics = make();
    QStringList screens;
    analytics->setOnScreen([&](const QString& area) { screens << area; });
    // This time counts for home, which is expected to be the area from the start: setting it again
    // below adds nothing to `screens`.
    now = now.addMSecs(1500);
    analytics->setArea(QStringLiteral("home"));
    QPromise<int> editing;
    editing.start();
    // Makes editor the area until the future from the callback finishes; the promise stays open,
    // so the test decides when.
    const QFuture<int> result = analytics->screen<int>(QStringLiteral("editor"), [&] { return editing.future(); });
    EXPECT_EQ(analytics->area(), "editor");
    now = now.addMSecs(2000);
    editing.setException(std::make_exception_ptr(std::runtime_error("boom")));
    editing.finish();
    // The failure reaches the caller and still puts the area back.
    EXPECT_THROW(await(result), std::runtime_error);
    EXPECT_EQ(analytics->area(), "home");
    EXPECT_EQ(screens, (QStringList{"editor", "home"}));
    EXPECT_EQ(analytics->recorder().events().back()["name"].toString(), "editor.open");
    const UsageSession& session = analytics->recorder().sessions().back();
    EXPECT_EQ(session.durationMs, 3500);
    EXPECT_EQ(session.placeMs, (std::vector<std::pair<QString, qint64>>{{"home", 1500}, {"editor", 2000}}));
}

TEST_F(AppAnalytics, TheMainWindowDrivesTheLifecycle) {
    std::vector<LifecycleState> seen;
    QObject::connect(lifecycle.get(), &AppLifecycle::changed, [&](LifecycleState state) { seen.push_back(state); });
    QWidget window;
    // Watched while still hidden, so the expected states begin with paused; show, minimise,
    // restore and hide then give one change each.
    lifecycle->watch(&window);
    window.show();
    window.showMinimized();
    // Lets the pending window events run, so that minimising is noticed before the window is
    // restored.
    drainEvents();
    window.showNormal();
    drainEvents();
    window.hide();
    EXPECT_EQ(seen, (std::vector<LifecycleState>{LifecycleState::paused, LifecycleState::resumed, LifecycleState::paused,
                                                 LifecycleState::resumed, LifecycleState::paused}));
}

TEST(DeviceSnapshot, DescribesThisMachine) {
    const QVariantMap device = await(deviceSnapshot(QStringLiteral("pt")));
    EXPECT_EQ(device["platform"].toString(), "linux");
    EXPECT_EQ(device["locale"].toString(), "pt");
    EXPECT_GT(device["cpuCores"].toInt(), 0);
    EXPECT_GT(device["ramMb"].toLongLong(), 0);
    // A machine may offer no product name; the key must then be missing rather than empty.
    EXPECT_EQ(device.contains("model"), dmiValue("product_name").has_value());
    // The last case checks the sign with half hours: -34200 s is -09:30, not the -10:30 that
    // rounding the hours down would give.
    for (const auto& [seconds, text] : std::vector<std::pair<int, QString>>{
             {-3 * 3600, "UTC-03:00"}, {5 * 3600 + 1800, "UTC+05:30"}, {0, "UTC+00:00"}, {-(9 * 3600 + 1800), "UTC-09:30"}})
        EXPECT_EQ(utcOffsetText(seconds), text);
}
