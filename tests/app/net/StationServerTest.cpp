// The station server on loopback: pairing, peers, state replay, kick and stop, announcement.
#include "StationTestSupport.h"

#include "LogCapture.h"
#include "net/AvahiDnsSd.h"
#include "net/StationServer.h"
#include "platform/KeepAwake.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace brivon;
using namespace brivon::testing;

namespace {

// SetUp and the hellos use this value, but some rows of the pairing table spell out the same
// digits again, as text and as a number, so a new code has to be changed there too.
const QString code = QStringLiteral("4821");

// GoogleTest builds a new fixture for each test, so each one begins with its own running station
// and no peers.
class StationServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        server->start("Palco", false, code);
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // bound port.
        ASSERT_TRUE(server->isRunning());
    }

    // A peer that paired with `hello` and read its welcome.
    std::unique_ptr<RawPeer> paired(Json more = Json::object()) {
        // The checks below are EXPECT and not ASSERT, because ASSERT returns without a value and
        // cannot be used in a function that returns one. The welcome stays in `received`, so
        // callers find their first later message at index 1.
        auto peer = std::make_unique<RawPeer>();
        EXPECT_TRUE(peer->open(server->port()));
        // `more` is laid over the default hello, key by key: a field given here replaces the
        // default, and the others stay.
        peer->hello(code, std::move(more));
        EXPECT_TRUE(peer->waitForMessages(1));
        EXPECT_EQ(peer->typeAt(0), "welcome");
        return peer;
    }

    std::shared_ptr<StationServer> server = loopbackServer();
};

}  // namespace

TEST_F(StationServerTest, AnswersTheFirstMessageAsThePairingExchangeSays) {
    struct Case {
        const char* what;
        std::function<void(RawPeer&)> send;
        // "welcome", or the error code sent before close 1008.
        const char* answer;
    };
    // `more` is captured by value because the returned function runs later, in the loop, when the
    // argument is long gone.
    auto withHello = [](Json more) { return [more](RawPeer& peer) { peer.hello(code, more); }; };
    // Each row changes one thing about a valid first message. The code must be text, so the number
    // 4821 is refused like a wrong code, while `ver` is compared as a number, so 1.0 passes for 1.
    const std::vector<Case> cases{
        {"right code", withHello({}), "welcome"},
        {"ver 1.0", withHello({{"ver", 1.0}}), "welcome"},
        {"wrong code", withHello({{"code", "0000"}}), "BAD_CODE"},
        {"right digits as a number", withHello({{"code", 4821}}), "BAD_CODE"},
        {"ver as text", withHello({{"ver", "1"}}), "BAD_VERSION"},
        {"ver 2", withHello({{"ver", 2}}), "BAD_VERSION"},
        {"no ver",
         [](RawPeer& p) {
             // Sent by hand because `hello` fills in `ver` by default and can only replace a
             // field, not leave it out.
             p.send(Json{{"t", "hello"}, {"code", "4821"}});
         },
         "BAD_VERSION"},
        {"ping first",
         [](RawPeer& p) {
             p.send(Json{{"t", "ping"}});
         },
         "BAD_HELLO"},
        {"binary first", [](RawPeer& p) { p.socket.sendBinaryMessage("\xff\xd8"); }, "BAD_HELLO"},
        {"text that is not JSON", [](RawPeer& p) { p.socket.sendTextMessage("hello"); }, "BAD_HELLO"},
        {"role not a string", withHello({{"role", 1}}), "BAD_HELLO"},
        {"name not a string", withHello({{"name", Json::array()}}), "BAD_HELLO"},
        {"assetsPort over 65535", withHello({{"assetsPort", 70000}}), "BAD_HELLO"},
        {"assetsPort as text", withHello({{"assetsPort", "8080"}}), "BAD_HELLO"},
        {"assetsPort negative", withHello({{"assetsPort", -1}}), "BAD_HELLO"},
    };
    // A refused socket gets closed, so each row opens its own. All rows share one station and one
    // address, so wrong codes added here count towards the lockout tested further down.
    for (const Case& c : cases) {
        RawPeer peer;
        ASSERT_TRUE(peer.open(server->port())) << c.what;
        c.send(peer);
        // `waitForMessages` also ends when the socket closes, and then returns false, so a close
        // with no error message before it fails here without waiting for the time limit.
        ASSERT_TRUE(peer.waitForMessages(1)) << c.what;
        if (std::string(c.answer) == "welcome") {
            // The whole object is compared, so an extra field in the welcome fails too. `ver`
            // comes back as 1 even for the hello that sent 1.0.
            EXPECT_EQ(peer.received[0], (Json{{"t", "welcome"}, {"name", "Palco"}, {"ver", 1}})) << c.what;
            EXPECT_FALSE(peer.closed);
            continue;
        }
        EXPECT_EQ(peer.received[0], (Json{{"t", "error"}, {"code", c.answer}})) << c.what;
        // The close code is only meaningful once the socket is disconnected, hence the wait
        // between the error message and the check.
        ASSERT_TRUE(peer.waitClosed()) << c.what;
        EXPECT_EQ(peer.socket.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated) << c.what;
    }
}

TEST_F(StationServerTest, SilentSocketIsClosedWithoutAnError) {
    RawPeer peer;
    // `open` finishes the WebSocket handshake and sends nothing more. The hello deadline in
    // `fastTimings` is 2000 ms of real time, which makes this one of the slower tests.
    ASSERT_TRUE(peer.open(server->port()));
    ASSERT_TRUE(peer.waitClosed());
    EXPECT_EQ(peer.socket.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    EXPECT_TRUE(peer.received.empty());
}

TEST_F(StationServerTest, RegistersPeersWithIdsRolesNamesAndAssetPorts) {
    // Read before anyone pairs, so the ids can be checked relative to it and not against a fixed
    // first value.
    const int first = server->nextPeerId();
    // The fraction tells cutting from rounding: 8080.7 has to give port 8080, where rounding would
    // give 8081.
    auto a = paired({{"role", "master"}, {"name", "   "}, {"assetsPort", 8080.7}});
    // An unknown role does not refuse the peer; it is registered as a control. The line break and
    // the escape character are gone from the registered name.
    auto b = paired({{"role", "projector"}, {"name", "Mesa\n\x1b"}});
    auto c = paired({{"assetsPort", 0}});
    c->send(Json::object({{"t", "hello"}}));  // anything later is a paired peer's message

    const std::vector<PeerPtr> peers = server->peers();
    // Fatal, because the lines below index the list, which is in pairing order.
    ASSERT_EQ(peers.size(), 3u);
    EXPECT_EQ(peers[0]->id, first);
    EXPECT_EQ(peers[1]->id, first + 1);
    EXPECT_EQ(peers[0]->role, PeerRole::master);
    EXPECT_EQ(peers[0]->name, "127.0.0.1") << "a blank name registers the address";
    EXPECT_EQ(peers[0]->assetsBase(), "http://127.0.0.1:8080");
    EXPECT_EQ(peers[1]->role, PeerRole::control);
    EXPECT_EQ(peers[1]->name, "Mesa");
    EXPECT_EQ(peers[2]->assetsPort, std::nullopt) << "0 means no asset server";
}

TEST_F(StationServerTest, PairedPeersGetPongsAndEverythingElseGoesToTheHook) {
    std::vector<std::pair<int, Json>> messages;
    server->setOnPeerMessage(
        [&](const PeerPtr& peer, const Json& message) { messages.emplace_back(peer->id, message); });
    auto peer = paired();
    peer->send(Json{{"t", "ping"}});
    peer->socket.sendTextMessage("not json");
    peer->socket.sendBinaryMessage("bytes");
    // This message is the marker for the end. One socket delivers in order, so once it reaches the
    // hook, the ping and the two malformed messages have already been handled.
    peer->send(Json{{"t", "mode"}, {"mode", "blackout"}});
    ASSERT_TRUE(runUntil([&] { return !messages.empty(); }));
    // Two messages: the welcome and the pong.
    ASSERT_TRUE(peer->waitForMessages(2));
    EXPECT_EQ(peer->typeAt(1), "pong");
    // Exactly one entry shows that neither the ping nor the malformed messages were passed on.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].second, (Json{{"t", "mode"}, {"mode", "blackout"}}));
    EXPECT_FALSE(peer->closed) << "malformed messages never close a paired peer";
}

TEST_F(StationServerTest, WrongCodesLockTheAddressOutOnTheClock) {
    qint64 now = 5'000'000;
    StationTimings timings = fastTimings();
    timings.clock = [&now] { return now; };
    // The station from SetUp does not use this clock, so it is replaced before any peer connects.
    // The new one has to be started again, with the same code.
    server = loopbackServer(timings);
    server->start("Palco", false, code);

    // Makes one attempt on a fresh connection and returns "welcome" or the error code, so that a
    // whole attempt reads as one comparison. The peer is destroyed on return.
    auto attempt = [&](const QString& tried) {
        RawPeer peer;
        EXPECT_TRUE(peer.open(server->port()));
        peer.hello(tried);
        EXPECT_TRUE(peer.waitForMessages(1));
        return NetMsg::typeOf(peer.received[0]) == "welcome" ? QString("welcome")
                                                             : *NetMsg::text(peer.received[0], "code");
    };
    for (int i = 0; i < 3; ++i) EXPECT_EQ(attempt("0000"), "BAD_CODE");
    EXPECT_EQ(attempt(code), "welcome") << "a right code resets the count";
    // The guesses run from 1000 to 1019, so none of them hits the right code and resets the count.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(attempt(QString::number(1000 + i)), "BAD_CODE");
    EXPECT_EQ(attempt(code), "BAD_CODE") << "locked out: not even the right code is checked";
    // Adds 600,000 to the clock, ten minutes in milliseconds, without any real waiting. The
    // lockout is over by then.
    now += 10 * 60'000;
    EXPECT_EQ(attempt(code), "welcome");
}

TEST_F(StationServerTest, ReplaysCachedStatesMergedWithTheSnapshot) {
    // Sent while no peer is connected, so it can only reach the one below through the cache.
    server->sendState("out-1", R"({"mode":"normal"})");
    server->setStateSnapshot([] { return OrderedMap<QString>{{"out-2", R"({"mode":"blackout"})"}}; });
    auto peer = paired();
    // The welcome comes first, then one state for each output: the cached one, then the one only
    // the snapshot has. Each state travels as JSON text inside a string, not as a nested object.
    ASSERT_TRUE(peer->waitForMessages(3));
    EXPECT_EQ(peer->received[1], (Json{{"t", "state"}, {"outputId", "out-1"}, {"state", R"({"mode":"normal"})"}}));
    EXPECT_EQ(peer->received[2], (Json{{"t", "state"}, {"outputId", "out-2"}, {"state", R"({"mode":"blackout"})"}}));
    EXPECT_TRUE(server->stateCache().contains("out-2")) << "the snapshot's entries stay cached";

    server->sendState("out-1", "{}");
    ASSERT_TRUE(peer->waitForMessages(4));
    EXPECT_EQ(peer->received[3], (Json{{"t", "state"}, {"outputId", "out-1"}, {"state", "{}"}}));
}

TEST_F(StationServerTest, BroadcastSkipsTheExceptedPeerAndFramesFollowTheirHeader) {
    auto a = paired();
    auto b = paired();
    const std::vector<PeerPtr> peers = server->peers();
    // `peers[0]` is `a`, which paired first.
    server->broadcast("master", Json{{"value", 0.5}}, peers[0]);
    ASSERT_TRUE(b->waitForMessages(2));
    EXPECT_EQ(b->received[1], (Json{{"t", "master"}, {"value", 0.5}}));

    QByteArray binary;
    // RawPeer records text messages only, so the binary half of the frame needs its own handler.
    QObject::connect(&a->socket, &QWebSocket::binaryMessageReceived, [&](const QByteArray& bytes) { binary = bytes; });
    server->sendFrame(peers[0], "JPEG", "snapshot", 640, 480);
    ASSERT_TRUE(runUntil([&] { return !binary.isEmpty(); }));
    EXPECT_EQ(binary, "JPEG");
    // The broadcast was sent before the frame, so had it gone to `a` it would already be here as a
    // third message. The two are the welcome and the frame's header.
    ASSERT_EQ(a->received.size(), 2u) << "the broadcast did not reach the excepted peer";
    EXPECT_EQ(a->received[1], (Json{{"t", "frame"}, {"kind", "snapshot"}, {"w", 640}, {"h", 480}}));
}

TEST_F(StationServerTest, KickClosesWithKickedAndDropsThePeerOnce) {
    auto a = paired();
    int left = 0;
    server->setOnPeerLeft([&](const PeerPtr&) { ++left; });
    // Created after the pairing, so that only signals from the kick are counted.
    QSignalSpy changes(server.get(), &StationServer::changed);
    await(server->kick(server->peers()[0]));
    ASSERT_TRUE(a->waitClosed());
    // Gives a second removal of the same peer the chance to run, so that the counts of one below
    // mean something.
    drainEvents();
    EXPECT_EQ(a->socket.closeCode(), QWebSocketProtocol::CloseCodeNormal);
    EXPECT_EQ(a->socket.closeReason(), "kicked");
    EXPECT_EQ(left, 1);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(server->peers().empty());
}

TEST_F(StationServerTest, StopClosesEveryPeerKeepsTheCacheAndARestartTakesANewCode) {
    auto a = paired();
    auto b = paired();
    server->sendState("out-1", "{}");
    int left = 0;
    server->setOnPeerLeft([&](const PeerPtr&) { ++left; });
    server->stop();
    // The port reads 0 as soon as `stop` returns, before the peers have seen their close.
    EXPECT_EQ(server->port(), 0);
    ASSERT_TRUE(a->waitClosed());
    ASSERT_TRUE(b->waitClosed());
    EXPECT_EQ(a->socket.closeCode(), QWebSocketProtocol::CloseCodeGoingAway);
    // A late call of the hook would still be waiting in the event loop; without this the zero
    // below could pass too early.
    drainEvents();
    EXPECT_EQ(left, 0) << "a stop drops its peers without the hook";
    EXPECT_TRUE(server->stateCache().contains("out-1"));

    server->start("Palco 2", false, "1111");
    server->start("Ignored", false, "2222");
    EXPECT_EQ(server->name(), "Palco 2") << "a start while running changes nothing";
    EXPECT_EQ(server->code(), "1111");
}

TEST(StationServer, DrawsACodeFallsBackToAFreePortAndHoldsKeepAwakeWhileRunning) {
    // Keeps its port bound until the test ends, so the station cannot have the announced port and
    // must take another.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    auto keepAwake = std::make_shared<KeepAwake>();
    auto analytics = std::make_shared<RecordingAnalytics>();
    StationServer server({.keepAwake = keepAwake,
                          .analytics = analytics,
                          .timings = fastTimings(),
                          .listenAddress = QHostAddress::LocalHost,
                          .announcedPort = taken.serverPort()});
    // Set up before the start, so that lines logged while starting are searched for the code too.
    LogCapture log;
    server.start("Palco", true);
    ASSERT_TRUE(server.isRunning());
    EXPECT_NE(server.port(), taken.serverPort());
    EXPECT_EQ(server.lastError(), std::nullopt);
    bool ok = false;
    // Accepts 1000 to 9999, so no leading zero. `&&` runs left to right, so `ok` is read after
    // `toInt` has set it.
    EXPECT_TRUE(server.code().size() == 4 && server.code().toInt(&ok) >= 1000 && ok) << server.code().toStdString();
    EXPECT_EQ(analytics->events.size(), 1u);
    EXPECT_EQ(analytics->events.at(0).first, "network.station");
    // The hold is named after the station's own address in memory, in hexadecimal, so two stations
    // in one process have different names.
    EXPECT_EQ(keepAwake->holds(QStringLiteral("station:%1").arg(quintptr(&server), 0, 16)), true);
    for (const QString& line : log.lines()) EXPECT_FALSE(line.contains(server.code())) << line.toStdString();
    server.stop();
    EXPECT_FALSE(keepAwake->holds(QStringLiteral("station:%1").arg(quintptr(&server), 0, 16)));
}

TEST(StationServer, ReportsAPortThatCannotBeBound) {
    // This address belongs to a range reserved for documentation, so no local interface should
    // have it and the bind fails.
    StationServer server({.timings = fastTimings(), .listenAddress = QHostAddress("192.0.2.1")});
    QSignalSpy changes(&server, &StationServer::changed);
    server.start("Palco", false);
    EXPECT_FALSE(server.isRunning());
    EXPECT_EQ(server.lastError(), FailureSummary{FailureKind::NoNetworkPort});
    // A failed start still signals one change, which is how a listener learns of `lastError`.
    EXPECT_EQ(changes.count(), 1);
}

TEST(StationServer, RunsUnannouncedWithoutADnsSdDaemon) {
    // The test's system bus address leads nowhere, as on a machine without avahi-daemon.
    auto server = loopbackServer(fastTimings(), std::make_shared<AvahiDnsSd>());
    LogCapture log;
    server->start("Palco", true, code);
    ASSERT_TRUE(server->isRunning());
    EXPECT_EQ(server->announcedName(), std::nullopt);
    // The failed announcement is logged exactly once, and the pairing below shows that the station
    // works without it.
    EXPECT_TRUE(log.lines().filter("[station] bonjour: ").size() == 1) << log.lines().join('\n').toStdString();
    RawPeer peer;
    ASSERT_TRUE(peer.open(server->port()));
    peer.hello(code);
    ASSERT_TRUE(peer.waitForMessages(1));
    EXPECT_EQ(peer.typeAt(0), "welcome");
}
