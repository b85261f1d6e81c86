// The station client against a real station on loopback (and a server that never answers).
#include "StationTestSupport.h"

#include "net/StationClient.h"

#include <gtest/gtest.h>

#include <QTest>

using namespace brivon;
using namespace brivon::testing;

namespace {

const QString code = QStringLiteral("4821");

// Accepts connections and never answers a byte.
struct SilentStation {
    // Port 0 lets the system pick a free one. The connection itself succeeds, but the WebSocket
    // handshake on top of it gets no reply, which leaves a client stuck in connecting.
    SilentStation() {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection,
                         [this] { accepted.push_back(server.nextPendingConnection()); });
    }
    QTcpServer server;
    // The server owns these sockets; tests watch them to see when the client lets go of its end.
    std::vector<QTcpSocket*> accepted;
};

// Gives each test a started station and a client that is not yet connected. The members are
// initialised in the order they are declared, and makeClient reads the analytics, so those must
// stay above the client.
class StationClientTest : public ::testing::Test {
protected:
    void SetUp() override { station->start("Palco", false, code); }

    std::shared_ptr<StationClient> makeClient() {
        return StationClient::make({.analytics = analytics, .timings = fastTimings()});
    }
    // Returns once the attempt is decided either way, so it serves for refusals too and each
    // caller checks the status it expects. A failed ASSERT in here leaves only the helper.
    void connectTo(StationClient& c, const std::shared_ptr<StationServer>& to, const QString& tried = code) {
        await(c.connect(tried, "127.0.0.1", "Mesa", to->port(), PeerRole::master, 9000));
        ASSERT_TRUE(runUntil([&] { return c.status() != ClientStatus::connecting; }));
    }

    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
    std::shared_ptr<StationServer> station = loopbackServer();
    std::shared_ptr<StationClient> client = makeClient();
};

}  // namespace

TEST_F(StationClientTest, PairsWithItsHelloAndKeepsTheStationsStatesByOutput) {
    connectTo(*client, station);
    ASSERT_EQ(client->status(), ClientStatus::connected);
    EXPECT_EQ(client->stationName(), "Palco");
    EXPECT_EQ(client->httpBase(), QStringLiteral("http://127.0.0.1:%1").arg(station->port()));
    ASSERT_EQ(analytics->events.size(), 1u);
    EXPECT_EQ(analytics->events[0].first, "network.connect");
    EXPECT_EQ(analytics->events[0].second.value("role"), "master");
    const PeerPtr peer = station->peers().at(0);
    EXPECT_EQ(peer->role, PeerRole::master);
    EXPECT_EQ(peer->name, "Mesa");
    EXPECT_EQ(peer->assetsPort, 9000);

    // The state travels as a text inside the message. The next two break this in different ways:
    // one sends an object in its place, the other a text that is not JSON.
    station->send(peer, "state", Json{{"state", stateText(OutputMode::blackout).toStdString()}});
    station->send(peer, "state", Json{{"outputId", "out-2"}, {"state", Json::object()}});
    station->send(peer, "state", Json{{"outputId", "out-3"}, {"state", "not json"}});
    station->sendState("out-4", stateText(OutputMode::normal, true));
    // The four messages share one connection and arrive in order, so once the last has been taken
    // in, the three before it have been dealt with and the missing outputs below are really
    // missing.
    ASSERT_TRUE(runUntil([&] { return client->states().contains("out-4"); }));
    ASSERT_TRUE(client->states().contains("out-1")) << "a state without an output id is out-1's";
    EXPECT_EQ((*client->states().find("out-1"))->mode, OutputMode::blackout);
    EXPECT_FALSE(client->states().contains("out-2")) << "a state that is not a text is ignored";
    EXPECT_FALSE(client->states().contains("out-3"));
    EXPECT_TRUE((*client->states().find("out-4"))->playing);
}

TEST_F(StationClientTest, HandsFramesAndOtherMessagesToItsHooks) {
    std::vector<std::pair<QByteArray, Json>> frames;
    std::vector<Json> messages;
    client->setOnFrame([&](const QByteArray& jpeg, const Json& header) { frames.emplace_back(jpeg, header); });
    client->setOnMessage([&](const Json& message) { messages.push_back(message); });
    connectTo(*client, station);
    QWebSocket* socket = station->peers().at(0)->socket;
    // The picture that comes with no header before it. The later "second" is the other case: its
    // predecessor has already used up the only header.
    socket->sendBinaryMessage("orphan");
    station->sendFrame(station->peers().at(0), "first", "live", 320, 240);
    socket->sendBinaryMessage("second");
    // Sent last as a marker: when it reaches the hook, all pictures before it have been handled,
    // so the count of frames is final.
    station->broadcast("closed");
    ASSERT_TRUE(runUntil([&] { return !messages.empty(); }));
    ASSERT_EQ(frames.size(), 1u) << "binary without a frame header is dropped; one header, one picture";
    EXPECT_EQ(frames[0].first, "first");
    EXPECT_EQ(frames[0].second, (Json{{"t", "frame"}, {"kind", "live"}, {"w", 320}, {"h", 240}}));
    EXPECT_EQ(messages, (std::vector<Json>{Json{{"t", "closed"}}}));
}

TEST_F(StationClientTest, MapsRefusalsKicksAndStops) {
    connectTo(*client, station, "0000");
    EXPECT_EQ(client->status(), ClientStatus::disconnected);
    EXPECT_EQ(client->lastError(), "BAD_CODE");

    // The same client is used again after each ending, so every step also shows that a refusal, a
    // kick or a stop does not prevent a later connect.
    connectTo(*client, station);
    ASSERT_EQ(client->status(), ClientStatus::connected);
    EXPECT_EQ(client->lastError(), std::nullopt) << "a connect clears the last error";
    await(station->kick(station->peers().at(0)));
    ASSERT_TRUE(runUntil([&] { return client->status() == ClientStatus::disconnected; }));
    EXPECT_EQ(client->lastError(), "KICKED");

    connectTo(*client, station);
    // Gives the client a state to hold, since otherwise its empty states after the stop would
    // prove nothing.
    station->sendState("out-1", stateText());
    ASSERT_TRUE(runUntil([&] { return !client->states().empty(); }));
    station->stop();
    ASSERT_TRUE(runUntil([&] { return client->status() == ClientStatus::disconnected; }));
    EXPECT_EQ(client->lastError(), std::nullopt) << "a station that stops leaves no error";
    EXPECT_TRUE(client->states().empty());

    connectTo(*client, station);
    EXPECT_EQ(client->status(), ClientStatus::disconnected);
    // Only some non-empty error is asked for, as its text is not one of the fixed codes checked
    // above.
    ASSERT_TRUE(client->lastError().has_value()) << "nothing listens there any more";
    EXPECT_FALSE(client->lastError()->isEmpty());
}

TEST_F(StationClientTest, ANewerConnectSupersedesTheFirst) {
    // The first station accepts the connection and has not answered when the second connect comes.
    SilentStation slow;
    std::vector<QTcpSocket*>& accepted = slow.accepted;
    client->connect(code, "127.0.0.1", "Mesa", slow.server.serverPort(), PeerRole::control);
    // Waits until the first attempt is under way at the other end, so that the next connect
    // interrupts a handshake and not a mere intention.
    ASSERT_TRUE(runUntil([&] { return !accepted.empty(); }));
    // Superseded at once by the next line, with no turn of the event loop in between. It aims at
    // the same station but with another role, so if it paired after all, it would show as a second
    // peer or as a control.
    client->connect(code, "127.0.0.1", "Mesa", station->port(), PeerRole::control);
    client->connect(code, "127.0.0.1", "Mesa", station->port(), PeerRole::camera);
    ASSERT_TRUE(runUntil([&] { return client->status() == ClientStatus::connected; }));
    EXPECT_TRUE(runUntil([&] { return accepted[0]->state() == QAbstractSocket::UnconnectedState; }))
        << "the superseded socket is not kept";
    // Gives a superseded attempt the chance to turn up before the peers are counted.
    drainEvents();
    ASSERT_EQ(station->peers().size(), 1u) << "only the newest attempt pairs";
    EXPECT_EQ(station->peers()[0]->role, PeerRole::camera);
    EXPECT_EQ(client->lastError(), std::nullopt);
}

TEST_F(StationClientTest, GivesUpOnAHandshakeThatNeverEnds) {
    SilentStation silent;
    std::vector<QTcpSocket*>& accepted = silent.accepted;
    client->connect(code, "127.0.0.1", "Mesa", silent.server.serverPort(), PeerRole::control);
    ASSERT_TRUE(runUntil([&] { return client->lastError().has_value(); }));
    EXPECT_EQ(client->lastError(), "TIMEOUT");
    EXPECT_EQ(client->status(), ClientStatus::disconnected);
    // Exactly one connection was made: the client does not try again by itself after the timeout.
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_TRUE(runUntil([&] { return accepted[0]->state() == QAbstractSocket::UnconnectedState; }))
        << "the late socket is not kept";
}

TEST_F(StationClientTest, DisconnectWhileConnectingEndsTheAttemptWithoutAnError) {
    SilentStation silent;
    client->connect(code, "127.0.0.1", "Mesa", silent.server.serverPort(), PeerRole::control);
    // The attempt has to be running when it is dropped, or there would be no deadline left behind
    // to test.
    ASSERT_TRUE(runUntil([&] { return client->status() == ClientStatus::connecting; }));
    await(client->disconnect());
    EXPECT_EQ(client->status(), ClientStatus::disconnected);
    // These timings run on real time, so the test sits out the whole connect timeout and 300 ms
    // more. A deadline still armed would have fired by then and left its error.
    QTest::qWait(int(fastTimings().connectTimeout.count()) + 300);
    EXPECT_EQ(client->lastError(), std::nullopt) << "the dropped attempt's deadline reports nothing";
}

TEST_F(StationClientTest, SendsOnlyWhileConnected) {
    std::vector<Json> atStation;
    station->setOnPeerMessage([&](const PeerPtr&, const Json& message) { atStation.push_back(message); });
    // Sent before there is a connection, so it is dropped and not queued. Had it been kept, it
    // would arrive first after pairing and spoil the comparison at the end.
    client->send("mode", Json{{"mode", "blackout"}});
    connectTo(*client, station);
    client->send("mode", Json{{"mode", "testPattern"}});
    ASSERT_TRUE(runUntil([&] { return !atStation.empty(); }));
    // Lets any further message come in, so the comparison shows that exactly one arrived. The
    // hello is not among them: the hook does not get it.
    drainEvents();
    EXPECT_EQ(atStation, std::vector<Json>{(Json{{"t", "mode"}, {"mode", "testPattern"}})});
}
