// A station that stops answering while its connection stays open: the desk shows it as not
// answering, keeps the connection, and shows it connected again at its next message. The desk's
// clock is the test's; the station is a WebSocket server that welcomes and then says nothing.
#include "StationTestSupport.h"

#include "editor/panels/ProjectorTargets.h"
#include "l10n/AppLocalizations.h"
#include "net/StationClient.h"
#include "net/StationNetOutputs.h"

#include <gtest/gtest.h>

#include <QWebSocketServer>

using namespace brivon;
using namespace brivon::testing;

namespace {

// Welcomes every hello, then reads what comes (counting pings) and answers nothing until told.
class MuteStation {
public:
    MuteStation() {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
            QWebSocket* socket = server.nextPendingConnection();
            socket->setParent(&server);
            peers.push_back(socket);
            QObject::connect(socket, &QWebSocket::textMessageReceived, [this, socket](const QString& text) {
                const QString type = NetMsg::typeOf(NetMsg::decode(text).value_or(Json::object()));
                if (type == "hello") socket->sendTextMessage(NetMsg::encode("welcome", Json{{"name", "Palco"}, {"ver", 1}}));
                if (type == "ping") ++pings;
            });
        });
    }
    void say(const QString& type) {
        for (QWebSocket* socket : peers) socket->sendTextMessage(NetMsg::encode(type));
    }

    QWebSocketServer server{QStringLiteral("mute"), QWebSocketServer::NonSecureMode};
    std::vector<QWebSocket*> peers;
    int pings = 0;
};

}  // namespace

TEST(SilentStation, IsShownAsNotAnsweringWithItsConnectionKeptUntilItsNextMessage) {
    qint64 now = 1'000'000;
    MuteStation station;
    StationNetOutputs outputs{{.deviceName = [] { return QStringLiteral("Mesa"); },
                               .makeClient = [&] { return StationClient::make({.timings = clockedTimings(now)}); },
                               .timings = clockedTimings(now)}};
    const FoundStation entry{.name = "Palco", .host = "127.0.0.1", .port = station.server.serverPort(), .stationId = "id"};
    ASSERT_EQ(await(outputs.connect("out-1", entry, "4821")), std::nullopt);
    const qint64 silence = clockedTimings(now).silentAfter.count();

    // Pings go out unanswered, but not for long enough yet.
    now += silence - 1;
    ASSERT_TRUE(runUntil([&] { return station.pings >= 2; }));
    EXPECT_FALSE(outputs.isSilent("out-1"));

    now += 1;
    ASSERT_TRUE(runUntil([&] { return outputs.isSilent("out-1"); }));
    EXPECT_TRUE(outputs.isConnected("out-1")) << "no side closes a connection for missing pongs";
    ASSERT_EQ(station.peers.size(), 1u);
    EXPECT_EQ(station.peers.front()->state(), QAbstractSocket::ConnectedState);

    const auto english = lookupAppLocalizations(QStringLiteral("en"));
    const std::vector<ProjectorTarget> targets =
        projectorTargets(*english, {}, {{.station = entry}}, {entry.id()}, {entry.id()});
    EXPECT_EQ(targets.back().label, english->projectorsStationNotAnswering("Palco"));

    station.say("pong");
    ASSERT_TRUE(runUntil([&] { return !outputs.isSilent("out-1"); }));
    EXPECT_TRUE(outputs.isConnected("out-1"));

    // Silent again, and back at a message other than a pong.
    now += silence;
    ASSERT_TRUE(runUntil([&] { return outputs.isSilent("out-1"); }));
    station.say("state");
    ASSERT_TRUE(runUntil([&] { return !outputs.isSilent("out-1"); }));
    outputs.dispose();
}
