// A station among many hosts: sockets and pairing attempts from several loopback addresses
// (127.0.0.x) must never keep the others out, nor walk the codes.
#include "StationTestSupport.h"

#include "net/StationServer.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace brivon;
using namespace brivon::testing;

namespace {

// Fills a station with sockets and wrong codes from many loopback addresses and checks who still
// gets in. Two limits are at work: a ceiling on unpaired sockets, which makes room by closing old
// ones, and a station-wide count of wrong codes, which pauses pairing for addresses that have not
// paired before. The helpers build a station with a chosen ceiling, fill it with sixteen idle
// sockets and count those still open. An address that has paired is treated better under both
// limits.
const QString theCode = QStringLiteral("4821");

// Idle sockets stay for the whole test: only the ceiling may close them.
StationTimings patientTimings() {
    StationTimings timings = fastTimings();
    timings.requestHeadDeadline = std::chrono::minutes(1);
    timings.helloDeadline = std::chrono::minutes(1);
    return timings;
}

std::shared_ptr<StationServer> stationWithCeiling(int ceiling, StationTimings timings = patientTimings()) {
    auto server = std::make_shared<StationServer>(StationServer::Services{
        .timings = std::move(timings), .listenAddress = QHostAddress::LocalHost, .maxUnpaired = ceiling});
    server->start("Palco", false, theCode);
    return server;
}

// Four idle sockets from each of 127.0.0.2 to 127.0.0.5, in that order, all taken in by the station.
std::vector<std::unique_ptr<QTcpSocket>> sixteenIdleSockets(quint16 port) {
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int host = 2; host <= 5; ++host)
        for (int n = 0; n < 4; ++n) idle.push_back(connectFrom(QStringLiteral("127.0.0.%1").arg(host), port));
    drainEvents();
    return idle;
}

// Events are drained first, because a socket closed by the station still reads as connected until
// this side has processed the close.
int stillOpen(const std::vector<std::unique_ptr<QTcpSocket>>& sockets) {
    drainEvents();
    return int(std::count_if(sockets.begin(), sockets.end(), [](const auto& socket) {
        return socket && socket->state() == QAbstractSocket::ConnectedState;
    }));
}

}  // namespace

TEST(ManyAddresses, SixteenIdleSocketsFromFourAddressesNeverKeepAFifthOut) {
    // With 256 nothing has to give way; with 16 the idle sockets fill the station exactly.
    for (const int ceiling : {256, 16}) {
        SCOPED_TRACE(ceiling);
        auto server = stationWithCeiling(ceiling);
        const auto idle = sixteenIdleSockets(server->port());
        ASSERT_EQ(stillOpen(idle), 16);

        // At a ceiling of 16 this peer costs one idle socket, then pairs and stops counting, which
        // leaves 15 unpaired. The next socket fits as the 16th, and the GET after it costs a
        // second one: 16 - 2 = 14.
        PeerFrom fifth("127.0.0.6");
        EXPECT_EQ(fifth.pair(server->port(), theCode), "welcome");
        const auto seventeenth = connectFrom("127.0.0.7", server->port());
        EXPECT_TRUE(httpGet(server->port(), "/", "GET", "127.0.0.8").startsWith("HTTP/1.1 200 OK"));
        if (ceiling == 256) {
            EXPECT_EQ(stillOpen(idle), 16) << "room for all";
            continue;
        }
        // At the ceiling each newcomer closed the oldest socket of an address holding the most.
        EXPECT_TRUE(runUntil([&] { return stillOpen(idle) == 14; }));
        EXPECT_NE(idle[0]->state(), QAbstractSocket::ConnectedState) << "127.0.0.2's oldest went first";
        EXPECT_NE(idle[4]->state(), QAbstractSocket::ConnectedState) << "then 127.0.0.3's";
    }
}

TEST(ManyAddresses, APairedAddressIsNeverHeldToItsShare) {
    auto server = stationWithCeiling(16);
    PeerFrom desk("127.0.0.6");
    ASSERT_EQ(desk.pair(server->port(), theCode), "welcome");
    const auto idle = sixteenIdleSockets(server->port());

    // The desk already holds more unpaired sockets than a stranger may, and the ceiling is reached.
    std::vector<std::unique_ptr<QTcpSocket>> own;
    // Five sockets beside sixteen idle ones push out five strangers, and the GET below a sixth,
    // which leaves ten. The reconnecting peer then fits as the 16th unpaired socket and closes
    // none.
    for (int n = 0; n < 5; ++n) own.push_back(connectFrom("127.0.0.6", server->port()));
    EXPECT_EQ(stillOpen(own), 5);
    EXPECT_TRUE(httpGet(server->port(), "/", "GET", "127.0.0.6").startsWith("HTTP/1.1 200 OK"));
    PeerFrom reconnect("127.0.0.6");
    EXPECT_EQ(reconnect.pair(server->port(), theCode), "welcome");
    EXPECT_EQ(stillOpen(idle), 10) << "strangers' sockets made the room";

    std::vector<std::unique_ptr<QTcpSocket>> stranger;
    for (int n = 0; n < 5; ++n) stranger.push_back(connectFrom("127.0.0.8", server->port()));
    EXPECT_GE(stillOpen(stranger), 1) << "a new address is always let in";
    EXPECT_EQ(stillOpen(own), 5) << "a paired address's sockets give way to no stranger";
}

TEST(ManyAddresses, WrongCodesFromManyAddressesPauseNewPairingsUntilANewCode) {
    qint64 now = 5'000'000;
    StationTimings timings = patientTimings();
    // The station's time stands still unless the test moves it, so the pause cannot run out during
    // the many pairings below.
    timings.clock = [&now] { return now; };
    auto server = stationWithCeiling(256, timings);
    PeerFrom desk("127.0.0.2");
    ASSERT_EQ(desk.pair(server->port(), theCode), "welcome");
    QSignalSpy changes(server.get(), &StationServer::changed);

    // Four wrong codes from each of five addresses: none of them is locked out on its own.
    for (int host = 3; host <= 7; ++host)
        for (int n = 0; n < 4; ++n)
            EXPECT_EQ(PeerFrom(QStringLiteral("127.0.0.%1").arg(host)).pair(server->port(), QString::number(1000 + n)),
                      "BAD_CODE");
    // Five addresses with four tries each make twenty wrong codes, enough for the pause although
    // no single address went far.
    EXPECT_TRUE(server->pairingPaused());
    EXPECT_GE(changes.count(), 1) << "the settings screen hears of the pause";

    // During the pause a right code from a new address gets the same answer as a wrong one, so the
    // reply gives nothing away about the code.
    EXPECT_EQ(PeerFrom("127.0.0.8").pair(server->port(), theCode), "BAD_CODE") << "a new address is refused";
    EXPECT_EQ(PeerFrom("127.0.0.3").pair(server->port(), theCode), "BAD_CODE") << "so is a guesser with the code";
    EXPECT_EQ(PeerFrom("127.0.0.2").pair(server->port(), theCode), "welcome") << "the paired desk reconnects";
    EXPECT_EQ(PeerFrom("127.0.0.2").pair(server->port(), "0000"), "BAD_CODE") << "and is checked as usual";

    now += timings.pauseLength.count();
    EXPECT_FALSE(server->pairingPaused());
    EXPECT_EQ(PeerFrom("127.0.0.8").pair(server->port(), theCode), "welcome") << "the pause ends by itself";

    // One try from each of twenty unused addresses: the count belongs to the station, not to an
    // address.
    for (int n = 0; n < 20; ++n)
        EXPECT_EQ(PeerFrom(QStringLiteral("127.0.1.%1").arg(n)).pair(server->port(), "0000"), "BAD_CODE");
    ASSERT_TRUE(server->pairingPaused());
    server->stop();
    server->start("Palco", false, "5555");
    EXPECT_FALSE(server->pairingPaused()) << "a new code lifts it";
    EXPECT_EQ(PeerFrom("127.0.0.9").pair(server->port(), "5555"), "welcome");

    for (int n = 0; n < 20; ++n)
        EXPECT_EQ(PeerFrom(QStringLiteral("127.0.2.%1").arg(n)).pair(server->port(), "0000"), "BAD_CODE");
    EXPECT_EQ(PeerFrom("127.0.0.2").pair(server->port(), "5555"), "welcome")
        << "having paired with the old code leaves a few tries";
    // This address has never paired, so the right code does not help it until the pause is lifted
    // by hand. Neither the code nor the clock changes in between.
    EXPECT_EQ(PeerFrom("127.0.0.10").pair(server->port(), "5555"), "BAD_CODE");
    server->liftPairingPause();
    EXPECT_EQ(PeerFrom("127.0.0.10").pair(server->port(), "5555"), "welcome");
}
