// A paired peer's large messages are read on a worker thread while the station's event loop goes
// on, and reach the station's owner in the order the peer sent them.
#include "StationTestSupport.h"

#include "net/StationServer.h"

#include <gtest/gtest.h>

#include <QSemaphore>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

using namespace brivon;
using namespace brivon::testing;

namespace {

// A peer paired with the station over a real WebSocket.
std::unique_ptr<QWebSocket> pairedPeer(StationServer& server) {
    auto socket = std::make_unique<QWebSocket>();
    std::vector<QString> answers;
    QObject::connect(socket.get(), &QWebSocket::textMessageReceived, [&answers](const QString& text) { answers.push_back(text); });
    socket->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(server.port())));
    if (!runUntil([&] { return socket->state() == QAbstractSocket::ConnectedState; })) return nullptr;
    socket->sendTextMessage(NetMsg::encode("hello", Json{{"role", "control"}, {"name", "Mesa"}, {"code", "4821"}, {"ver", 1}}));
    if (!runUntil([&] { return !answers.empty(); }) || NetMsg::typeOf(*NetMsg::decode(answers.front())) != "welcome") return nullptr;
    socket->disconnect();
    return socket;
}

// A "scene" message of several megabytes.
QString largeScene() {
    Json layers = Json::array();
    for (int i = 0; i < 30'000; ++i) layers.push_back(Json{{"id", "L" + std::to_string(i)}, {"opacity", 0.5}});
    return NetMsg::encode("scene", Json{{"scene", Json{{"mappings", layers}}}});
}

// Holds the reading of large texts until released, so the test knows it is still going on.
struct ReadingGate {
    explicit ReadingGate(StationServer& server) {
        server.setMessageReader([this](const QString& text) {
            if (text.size() > PeerInbox::largeChars) semaphore.acquire();
            return NetMsg::decode(text);
        });
    }
    ~ReadingGate() { semaphore.release(100); }
    QSemaphore semaphore;
};

}  // namespace

TEST(LargePeerMessages, AreReadWhileTheLoopTurnsAndHandedOnInTheirOrder) {
    auto server = loopbackServer();
    server->start("Palco", false, "4821");
    std::vector<std::pair<QString, std::size_t>> heard;
    server->setOnPeerMessage([&](const PeerPtr&, const Json& message) {
        const auto scene = message.find("scene");
        heard.emplace_back(NetMsg::typeOf(message), scene == message.end() ? 0 : (*scene)["mappings"].size());
    });
    const auto peer = pairedPeer(*server);
    ASSERT_TRUE(peer);
    ReadingGate gate(*server);

    // The reading goes on until the loop has turned five times beside it.
    int turnsWhileReading = 0;
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        if (server->messagesBeingRead() == 0) return;
        if (++turnsWhileReading == 5) gate.semaphore.release(2);
    });
    turns.start();

    const QString scene = largeScene();
    ASSERT_GT(scene.size(), PeerInbox::largeChars);
    peer->sendTextMessage(scene);
    peer->sendTextMessage(NetMsg::encode("master", Json{{"value", 0.5}}));
    peer->sendTextMessage(scene);
    peer->sendTextMessage(NetMsg::encode("mode", Json{{"mode", "blackout"}}));
    ASSERT_TRUE(runUntil([&] { return heard.size() == 4; }));

    using Heard = std::vector<std::pair<QString, std::size_t>>;
    EXPECT_EQ(heard, (Heard{{"scene", 30'000}, {"master", 0}, {"scene", 30'000}, {"mode", 0}}));
    EXPECT_GE(turnsWhileReading, 5);
    EXPECT_EQ(server->messagesBeingRead(), 0);
}

TEST(LargePeerMessages, OfAPeerThatLeftAreNeverHandedOn) {
    auto server = loopbackServer();
    server->start("Palco", false, "4821");
    int heard = 0;
    server->setOnPeerMessage([&](const PeerPtr&, const Json&) { ++heard; });
    auto peer = pairedPeer(*server);
    ASSERT_TRUE(peer);
    ReadingGate gate(*server);

    peer->sendTextMessage(largeScene());
    peer->sendTextMessage(NetMsg::encode("master", Json{{"value", 0.5}}));
    ASSERT_TRUE(runUntil([&] { return server->messagesBeingRead() > 0; }));
    peer->abort();
    ASSERT_TRUE(runUntil([&] { return server->peers().empty(); }));
    gate.semaphore.release(1);
    ASSERT_TRUE(runUntil([&] { return server->messagesBeingRead() == 0; }));
    drainEvents();
    EXPECT_EQ(heard, 0);
}
