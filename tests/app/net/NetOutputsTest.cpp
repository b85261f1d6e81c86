// Network outputs linking project outputs to real stations on loopback; remembered codes in a
// real Secret Service (tests/env keyring).
#include "StationTestSupport.h"

#include "../media/MediaTestSupport.h"
#include "net/KnownStations.h"
#include "net/StationClient.h"
#include "net/StationNetOutputs.h"
#include "settings/PreferenceStore.h"
#include "storage/SecureStore.h"

#include <QSignalSpy>
#include <QTest>
#include <QUuid>

using namespace brivon;
using namespace brivon::testing;

namespace {

// Links a desk's outputs to real stations and follows each link through connecting, loss, retry
// and close. The fixture holds both ends: a station that records the messages it receives, and the
// network outputs with their asset server, remembered stations and a discovery list the tests fill
// in. connect reports an error text or nothing, while the link itself may live on and retry in the
// event loop, so later states are awaited with runUntil. Stopping a station and starting another
// on the same port plays a restart.
const QString code = QStringLiteral("4821");

// A station on a port of its own that survives restarts.
std::shared_ptr<StationServer> stationOn(quint16 port) {
    auto station = std::make_shared<StationServer>(StationServer::Services{
        .timings = fastTimings(), .listenAddress = QHostAddress::LocalHost, .announcedPort = port});
    station->start("Palco", true, code);
    return station;
}

// Describes a station as discovery would list it. Stations from stationOn are all called "Palco",
// so tests with several give them different ids to tell them apart.
FoundStation entryFor(const StationServer& station, std::optional<QString> id = QStringLiteral("id-palco")) {
    return {.name = station.name(), .host = "127.0.0.1", .port = station.port(), .stationId = std::move(id)};
}

class NetOutputsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            << "run through tests/env/with-testenv.sh keyring";
        station->setOnPeerMessage([this](const PeerPtr&, const Json& message) { atStation.push_back(message); });
        desk.write("library/clip.mp4", "desk video");
        // The asset server gets its media but is not started here; connecting an output has to do
        // that.
        assets->setMediaRoot(desk.store());
    }

    // The state texts the station received, in order.
    QStringList statesAtStation() const {
        QStringList states;
        for (const Json& message : atStation)
            if (NetMsg::typeOf(message) == "state") states.append(*NetMsg::text(message, "state"));
        return states;
    }

    std::shared_ptr<StationServer> station = stationOn(freePort());
    std::vector<Json> atStation;
    MediaRoot desk;
    std::shared_ptr<StationServer> assets = loopbackServer();
    QTemporaryDir dir;
    std::shared_ptr<KnownStations> known = std::make_shared<KnownStations>(
        std::make_shared<PreferenceStore>(dir.filePath("preferences.ini")),
        std::make_shared<KeychainSecureStore>("brivon-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces)));
    // Read through a lambda at the time of asking, so a test changes what is discovered by
    // assigning to it, even while a link is retrying.
    std::vector<FoundStation> discovered;
    // Declared last and so destroyed first, while the stores, the asset server and the discovery
    // list it uses still exist.
    StationNetOutputs outputs{{.assetServer = assets,
                               .known = known,
                               .deviceName = [] { return QStringLiteral("Mesa"); },
                               .discovered = [this] { return discovered; },
                               .makeClient = [] { return StationClient::make({.timings = fastTimings()}); },
                               .timings = fastTimings()}};
};

}  // namespace

TEST_F(NetOutputsTest, ConnectSendsTheLastStateFirstAndRemembersTheStation) {
    // Sent before there is any link: the state is kept for the output and delivered once the
    // station has accepted it.
    outputs.send("out-1", stateText(OutputMode::blackout));
    QSignalSpy changes(&outputs, &NetOutputs::changed);
    EXPECT_EQ(await(outputs.connect("out-1", entryFor(*station), code)), std::nullopt);
    EXPECT_TRUE(outputs.isConnected("out-1"));
    EXPECT_EQ(outputs.connectedOutputIds(), std::vector<QString>{"out-1"});
    EXPECT_EQ(outputs.stationName("out-1"), "Palco");
    EXPECT_GT(changes.count(), 0);

    const PeerPtr desk = station->peers().at(0);
    EXPECT_EQ(desk->role, PeerRole::master);
    EXPECT_EQ(desk->name, "Mesa");
    EXPECT_EQ(desk->assetsPort, assets->port()) << "the asset server was started for it";
    ASSERT_TRUE(runUntil([&] { return !statesAtStation().isEmpty(); }));
    EXPECT_EQ(statesAtStation(), QStringList{stateText(OutputMode::blackout)});

    outputs.send("out-1", stateText(OutputMode::testPattern));
    ASSERT_TRUE(runUntil([&] { return statesAtStation().size() == 2; }));
    EXPECT_EQ(statesAtStation().back(), stateText(OutputMode::testPattern));

    ASSERT_EQ(known->all().size(), 1u);
    EXPECT_EQ(known->all()[0].output, "out-1");
    EXPECT_EQ(known->all()[0].code, code);
    EXPECT_EQ(outputs.knownFor(entryFor(*station))->code, code);
}

TEST_F(NetOutputsTest, ANewerConnectOrACloseCancelsTheOneInProgress) {
    auto other = stationOn(freePort());
    // Not awaited, so this attempt is still under way when the next one takes over the same
    // output.
    QFuture<std::optional<QString>> first = outputs.connect("out-1", entryFor(*station), code);
    QFuture<std::optional<QString>> second = outputs.connect("out-1", entryFor(*other, "id-other"), code);
    EXPECT_EQ(await(first), "CANCELLED");
    EXPECT_EQ(await(second), std::nullopt);
    EXPECT_EQ(outputs.outputIds(), std::vector<QString>{"out-1"});
    EXPECT_EQ(outputs.stationOf("out-1")->port, other->port());

    QFuture<std::optional<QString>> closing = outputs.connect("out-2", entryFor(*station), code);
    outputs.close("out-2");
    EXPECT_EQ(await(closing), "CANCELLED");
    drainEvents();
    // The cancelled output leaves no entry behind, so it cannot start retrying later.
    EXPECT_EQ(outputs.outputIds(), std::vector<QString>{"out-1"});
}

TEST_F(NetOutputsTest, TheDesksMediaGoesOnlyToConnectedStations) {
    const QByteArray request = "/asset?path=library%2Fclip.mp4";
    EXPECT_EQ(await(outputs.connect("out-1", entryFor(*station), code)), std::nullopt);
    EXPECT_TRUE(httpGet(assets->port(), request).endsWith("\r\n\r\ndesk video"));
    // The close is awaited, so the station has lost its right to the media before the same request
    // is made again.
    await(outputs.close("out-1"));
    EXPECT_TRUE(httpGet(assets->port(), request).startsWith("HTTP/1.1 404")) << "refused after the close";
}

TEST_F(NetOutputsTest, RefusedCodesAndKicksEndTheLink) {
    // The last argument asks for retries. A code refused on the first attempt ends the link all
    // the same, and the station is not remembered.
    EXPECT_EQ(await(outputs.connect("out-1", entryFor(*station), "0000", true)), "BAD_CODE");
    EXPECT_TRUE(outputs.outputIds().empty()) << "even a retrying connect drops a refused code";
    EXPECT_TRUE(known->all().empty());

    EXPECT_EQ(await(outputs.connect("out-1", entryFor(*station), code, true)), std::nullopt);
    await(station->kick(station->peers().at(0)));
    ASSERT_TRUE(runUntil([&] { return outputs.outputIds().empty(); }));
    // Three retry delays are long enough for a retry to have shown itself at the station.
    QTest::qWait(int(fastTimings().retryDelay.count()) * 3);
    EXPECT_TRUE(station->peers().empty()) << "a kicked output is not retried";
}

TEST_F(NetOutputsTest, RetriesUntilTheStationIsBackAndReplaysTheLastState) {
    // Port and entry are taken while the station runs: the restarted one must be found at the same
    // address.
    const quint16 port = station->port();
    const FoundStation entry = entryFor(*station);
    station->stop();
    outputs.send("out-1", stateText(OutputMode::blackout));
    // The error is reported at once although the link stays and goes on trying, so a failed
    // connect does not mean that the output is gone.
    const std::optional<QString> failure = await(outputs.connect("out-1", entry, code, true));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(outputs.outputIds(), std::vector<QString>{"out-1"}) << "kept for retries";

    station = stationOn(port);
    // The handler belongs to the station object, so each restarted station needs it set again
    // before its messages are recorded.
    station->setOnPeerMessage([this](const PeerPtr&, const Json& message) { atStation.push_back(message); });
    ASSERT_TRUE(runUntil([&] { return outputs.isConnected("out-1"); }));
    ASSERT_TRUE(runUntil([&] { return !statesAtStation().isEmpty(); }));
    EXPECT_EQ(statesAtStation(), QStringList{stateText(OutputMode::blackout)});

    station->stop();
    ASSERT_TRUE(runUntil([&] { return !outputs.isConnected("out-1"); }));
    // Emptied so that the wait below can only be met by a state replayed to the second restarted
    // station.
    atStation.clear();
    station = stationOn(port);
    station->setOnPeerMessage([this](const PeerPtr&, const Json& message) { atStation.push_back(message); });
    ASSERT_TRUE(runUntil([&] { return outputs.isConnected("out-1") && !statesAtStation().isEmpty(); }))
        << "a connected link that lost its station comes back";
}

TEST_F(NetOutputsTest, ARetryAnsweredWithAWrongCodeWaitsForANewOne) {
    const quint16 port = station->port();
    EXPECT_EQ(await(outputs.connect("out-1", entryFor(*station), code, true)), std::nullopt);
    station->stop();
    // Built by hand because stationOn always starts with the shared code, and this station must
    // refuse it.
    station = std::make_shared<StationServer>(StationServer::Services{
        .timings = fastTimings(), .listenAddress = QHostAddress::LocalHost, .announcedPort = port});
    station->start("Palco", true, "1111");
    ASSERT_TRUE(runUntil([&] { return outputs.needsNewCode("out-1"); }));
    QTest::qWait(int(fastTimings().retryDelay.count()) * 5);
    // Five retry delays have passed with one wrong code counted, so retrying stopped at the first
    // refusal.
    EXPECT_EQ(station->wrongCodesWithinDay(), 1) << "no more retries to feed the lock-out";
    EXPECT_EQ(outputs.outputIds(), std::vector<QString>{"out-1"}) << "the link stays, showing the wrong code";

    EXPECT_EQ(await(outputs.connect("out-1", entryFor(*station), "1111")), std::nullopt);
    EXPECT_FALSE(outputs.needsNewCode("out-1"));
}

TEST_F(NetOutputsTest, FollowsItsStationByNameAndIdButNeverAnImpostor) {
    EXPECT_EQ(await(outputs.connect("out-1", entryFor(*station), code, true)), std::nullopt);
    auto impostor = stationOn(freePort());
    int impostorHellos = 0;
    impostor->setOnPeerJoined([&](const PeerPtr&) { ++impostorHellos; });
    auto moved = stationOn(freePort());
    // The impostor has the same name and host and stands first in the list. Only the id leads to
    // the right station, so taking the first match by name would fail here.
    discovered = {entryFor(*impostor, "id-impostor"), entryFor(*moved)};

    station->stop();
    ASSERT_TRUE(
        runUntil([&] { return outputs.isConnected("out-1") && outputs.stationOf("out-1")->port == moved->port(); }));
    EXPECT_EQ(impostorHellos, 0);
    EXPECT_TRUE(impostor->peers().empty());
    EXPECT_EQ(known->all().at(0).port, moved->port()) << "the remembered record follows";
}

TEST_F(NetOutputsTest, AutoConnectLinksRememberedOutputsOneByOne) {
    auto other = stationOn(freePort());
    // Remembered for out-2 without any connection, as after a restart, so there is something for
    // autoConnect to link.
    await(known->remember(entryFor(*station), code, "out-2"));
    EXPECT_EQ(await(outputs.connect("out-1", entryFor(*other, "id-other"), code)), std::nullopt);
    await(known->remember(entryFor(*other, "id-other"), code, "out-1"));

    // out-3 has no remembered station and gets no link. The second argument, the discovered
    // stations, is empty, so out-2 has only its record's address to go by.
    await(outputs.autoConnect({"out-1", "out-2", "out-3"}, {}));
    EXPECT_EQ(outputs.outputIds(), (std::vector<QString>{"out-1", "out-2"}));
    EXPECT_EQ(outputs.stationOf("out-2")->port, station->port()) << "tried at its remembered address";
    EXPECT_EQ(outputs.stationOf("out-1")->port, other->port()) << "an output already linked is left alone";
    EXPECT_TRUE(outputs.isConnected("out-2"));
}

TEST_F(NetOutputsTest, AStationIdAnnouncedFromAnotherHostGetsNoRememberedCode) {
    EXPECT_EQ(await(outputs.connect("out-1", entryFor(*station), code, true)), std::nullopt);
    // Another host announces the station's name and id; anything it is sent would be counted.
    QTcpServer impostor;
    // A second loopback address counts as another host, which is what separates this case from a
    // station that merely changed its port.
    ASSERT_TRUE(impostor.listen(QHostAddress("127.0.0.2"), 0));
    int dialled = 0;
    QObject::connect(&impostor, &QTcpServer::newConnection, [&] {
        while (impostor.hasPendingConnections()) {
            // The connection is dropped at once; the counter alone tells whether anyone dialled.
            impostor.nextPendingConnection()->abort();
            ++dialled;
        }
    });
    const FoundStation elsewhere{.name = "Palco", .host = "127.0.0.2", .port = impostor.serverPort(), .stationId = "id-palco"};
    discovered = {elsewhere};
    EXPECT_EQ(outputs.knownFor(elsewhere), std::nullopt) << "the projectors dialog asks for its code";

    station->stop();
    // The lost station's id is now announced from another host. The link does not follow it there
    // but stops and asks for a code.
    ASSERT_TRUE(runUntil([&] { return outputs.needsNewCode("out-1"); }));
    QTest::qWait(int(fastTimings().retryDelay.count()) * 3);
    EXPECT_EQ(dialled, 0);
    EXPECT_FALSE(outputs.isConnected("out-1"));
    EXPECT_EQ(outputs.clientOf("out-1")->lastError(), "MOVED") << "no code was checked there";
    EXPECT_EQ(outputs.stationOf("out-1")->host, "127.0.0.1");
    EXPECT_EQ(known->all().at(0).host, "127.0.0.1") << "the record stays with its host";

    // Started again, remembered outputs go to the remembered host only.
    outputs.dispose();
    StationNetOutputs again{{.known = known,
                             .deviceName = [] { return QStringLiteral("Mesa"); },
                             .discovered = [this] { return discovered; },
                             .makeClient = [] { return StationClient::make({.timings = fastTimings()}); },
                             .timings = fastTimings()}};
    await(again.autoConnect({"out-1"}, {elsewhere}));
    QTest::qWait(int(fastTimings().retryDelay.count()) * 3);
    EXPECT_EQ(dialled, 0);
    // The discovered entry was handed to autoConnect directly, and the remembered host still wins
    // over it.
    EXPECT_EQ(again.stationOf("out-1")->host, "127.0.0.1");
    again.dispose();
}
