// A station that holds hellos back (an address's wrong codes, a pause) answers at once, unchecked,
// saying for how long; the desk tells its user so, and a remembered desk pairs once the hold ends.
// The guard's and the desk's clocks are the test's.
#include "StationTestSupport.h"

#include "editor/panels/ProjectorTargets.h"
#include "l10n/AppLocalizations.h"
#include "net/HeldBack.h"
#include "net/PairingGuard.h"
#include "net/StationClient.h"
#include "net/StationNetOutputs.h"
#include "net/StationProtocol.h"

#include <gtest/gtest.h>

#include <QWebSocket>
#include <QWebSocketServer>

using namespace brivon;
using namespace brivon::testing;

namespace {

// The test clock counts milliseconds while the station states holds in seconds, so stated values
// are multiplied by this before they are added to the clock.
constexpr qint64 second = 1000;
constexpr qint64 minute = 60 * second;
const QString code = QStringLiteral("4821");

// Every wait for a check is answered at once, so the test moves the clock instead of waiting.
StationTimings heldAtOnce(qint64& now) {
    // The timings go on reading the caller's variable, so it must outlive the station or client
    // that gets them, and moving it moves both sides at once.
    StationTimings timings = clockedTimings(now);
    timings.failureDelayFirst = std::chrono::seconds(1);
    timings.failureDelayLongest = std::chrono::seconds(60);
    // With nothing allowed to wait on an open connection, even the shortest hold gets an immediate
    // answer.
    timings.helloHoldLongest = std::chrono::milliseconds(0);
    return timings;
}

// Sends wrong codes from the address until the station has checked `count` of them, moving the
// clock past every hold it states.
void wrongCodesFrom(StationServer& station, qint64& now, const QString& address, int count) {
    // Counts checked codes, not attempts. A held hello also answers BAD_CODE but leaves the count
    // alone, so the loop moves the clock and tries again. After the last checked code the clock
    // stays put, so the hold that this code causes is still whole when the function returns.
    const int before = station.wrongCodesWithinDay();
    while (station.wrongCodesWithinDay() < before + count) {
        PeerFrom peer(address);
        // A failed ASSERT leaves only this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(peer.pair(station.port(), "0000"), "BAD_CODE");
        // The field is in seconds and is absent when the code was checked. A stated 4 moves the
        // clock by 4000.
        if (const auto held = peer.received.front().find(station::heldBackField); held != peer.received.front().end())
            now += held->get<qint64>() * second;
    }
}

}  // namespace

// Records failures at one instant, then walks the clock to just before and exactly onto the end of
// the hold. A desk that waits the stated time and no longer must be let through.
TEST(HeldBackGuard, AnAddressIsHeldBackNoLongerThanItsLockOutAndPairsAfterTheStatedWait) {
    struct Case {
        int wrongCodes;
        qint64 heldFor;
        const char* why;
    };
    // The delay has reached its 60 second ceiling by nineteen. The twentieth wrong code is the
    // step to ten minutes.
    const Case cases[] = {
        {7, 16 * second, "the delay after seven"},
        {19, 60 * second, "the longest delay"},
        {20, 10 * minute, "the lock-out, and the pause that twenty began"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        qint64 now = 1'000'000;
        // Only the clock is replaced, so the delays and limits under test are the defaults.
        StationTimings timings;
        timings.clock = [&now] { return now; };
        PairingGuard guard(timings);
        const QString desk = "10.0.0.7";
        for (int n = 0; n < c.wrongCodes; ++n) guard.recordFailure(desk);

        EXPECT_EQ(guard.holdBackFor(desk), c.heldFor) << "answered at once, not after the desk gave up";
        // Leaves helloHoldLongest plus 1 ms to wait, just too long to keep the hello open, so a
        // hold is still stated. The second step adds that remainder, and the two together make
        // exactly heldFor.
        now += c.heldFor - timings.helloHoldLongest.count() - 1;
        EXPECT_TRUE(guard.holdBackFor(desk).has_value());
        now += timings.helloHoldLongest.count() + 1;
        EXPECT_EQ(guard.holdBackFor(desk), std::nullopt);
        // At the exact end there is nothing left to wait and a check is allowed, so the boundary
        // counts as over.
        EXPECT_EQ(guard.checkWaitFor(desk), 0);
        EXPECT_TRUE(guard.mayCheck(desk));
    }
}

TEST(HeldBackGuard, WrongCodesOlderThanTheLockOutWindowNoLongerSlowTheAddress) {
    qint64 now = 1'000'000;
    StationTimings timings;
    timings.clock = [&now] { return now; };
    PairingGuard guard(timings);
    const QString desk = "10.0.0.7";
    // One short of the twenty that lock an address out, so the next failure would do it if these
    // still counted.
    for (int n = 0; n < 19; ++n) guard.recordFailure(desk);
    ASSERT_EQ(guard.delayFor(desk), 60 * second);

    // Moves exactly one window on: failures of that age must already be out of the count.
    now += timings.lockoutWindow.count();
    EXPECT_EQ(guard.delayFor(desk), 0) << "the count decays as the lock-out does";
    guard.recordFailure(desk);
    EXPECT_EQ(guard.holdBackFor(desk), std::nullopt) << "one more wrong code is the first of a new run";
    // Had the nineteen remained, the failure just recorded would have been the twentieth.
    EXPECT_FALSE(guard.isLockedOut(desk));
}

// Runs a real station and a real desk over loopback through the whole path: wrong codes build up,
// the right code is held back, the user is told the wait, and the same code pairs once that wait
// is over.
TEST(HeldBackOnLoopback, TheDeskIsToldTheStationHoldsBackAndPairsWithTheRightCodeAfterTheStatedWait) {
    struct Case {
        const char* what;
        // Wrong codes from the desk's own address; from as many other addresses.
        int fromDesk;
        // Each comes from a different address, so none of them builds up a delay of its own, yet
        // together they can start the pause.
        int fromOthers;
        // How long after the last wrong code the desk comes.
        qint64 later;
        // In seconds, as the station states it, whereas later is in milliseconds like the clock.
        qint64 heldSeconds;
        station::HoldScope scope;
        const char* told;
    };
    // The pause lasts 600 seconds and counts wrong codes from all addresses. Arriving 588 seconds
    // into it leaves 12. With seven from the desk and thirteen from others the total is again
    // twenty, and the pause's 600 seconds outlast the desk's own 16, so the station scope is the
    // one told.
    const Case cases[] = {
        {"seven wrong codes from the desk's address", 7, 0, 0, 16, station::HoldScope::address,
         "Too many wrong codes from this device. Try again in 16 seconds."},
        {"nineteen from the desk's address", 19, 0, 0, 60, station::HoldScope::address,
         "Too many wrong codes from this device. Try again in 1 minute."},
        {"twenty from other addresses: the pause", 0, 20, 0, 600, station::HoldScope::station,
         "The Station is not taking new devices for now. Try again in 10 minutes, or press New code on the Station."},
        {"the pause's last seconds", 0, 20, 588 * second, 12, station::HoldScope::station,
         "The Station is not taking new devices for now. Try again in 12 seconds, or press New code on the Station."},
        {"seven from the desk's address and thirteen from others: a pause longer than its wait", 7, 13, 0, 600,
         station::HoldScope::station,
         "The Station is not taking new devices for now. Try again in 10 minutes, or press New code on the Station."},
    };
    const auto english = lookupAppLocalizations(QStringLiteral("en"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qint64 now = 5'000'000;
        auto station = loopbackServer(heldAtOnce(now));
        station->start("Palco", false, code);
        ASSERT_NO_FATAL_FAILURE(wrongCodesFrom(*station, now, "127.0.0.1", c.fromDesk));
        for (int n = 0; n < c.fromOthers; ++n)
            ASSERT_NO_FATAL_FAILURE(wrongCodesFrom(*station, now, QStringLiteral("127.0.1.%1").arg(n + 1), 1));
        const int checked = station->wrongCodesWithinDay();
        now += c.later;

        // Shares the station's clock, so a single change of now ends the hold on both sides.
        auto desk = StationClient::make({.timings = heldAtOnce(now)});
        // Waits until the attempt is over, whether it succeeded or not, because the first call is
        // meant to be refused and the second to connect.
        const auto connectDesk = [&] {
            await(desk->connect(code, "127.0.0.1", "Mesa", station->port(), PeerRole::master));
            ASSERT_TRUE(runUntil([&] { return desk->status() != ClientStatus::connecting; }));
        };
        ASSERT_NO_FATAL_FAILURE(connectDesk());
        EXPECT_EQ(desk->lastError(), station::heldBackError(c.heldSeconds, c.scope));
        EXPECT_EQ(stationConnectError(*english, desk->lastError().value_or(QString())), QString::fromUtf8(c.told));
        EXPECT_TRUE(desk->isHeldBack());
        EXPECT_EQ(station->wrongCodesWithinDay(), checked) << "the right code was not checked";

        // Exactly the stated wait and nothing on top. The desk must drop its held-back state from
        // the clock alone, before it connects again.
        now += c.heldSeconds * second;
        EXPECT_FALSE(desk->isHeldBack());
        ASSERT_NO_FATAL_FAILURE(connectDesk());
        EXPECT_EQ(desk->status(), ClientStatus::connected);
        desk->dispose();
    }
}

// A hold for the desk's own wrong codes and one for every new device read differently in every
// language, and a wait under a minute is said in seconds.
TEST(HeldBackTexts, EitherHoldIsToldWithItsWaitInEveryLanguage) {
    using station::HoldScope;
    struct Case {
        const char* language;
        qint64 seconds;
        HoldScope scope;
        const char* told;
    };
    // A wait of a minute or more is rounded up to whole minutes: 61 seconds reads as 2 minutes, 60
    // as 1 and 120 as 2. Nobody is told to come back too early. The counts of one also cover the
    // singular forms.
    const Case cases[] = {
        {"en", 1, HoldScope::address, "Too many wrong codes from this device. Try again in 1 second."},
        {"en", 59, HoldScope::station,
         "The Station is not taking new devices for now. Try again in 59 seconds, or press New code on the Station."},
        {"en", 61, HoldScope::station,
         "The Station is not taking new devices for now. Try again in 2 minutes, or press New code on the Station."},
        {"pt", 12, HoldScope::address, "Muitos códigos incorretos deste dispositivo. Tente de novo em 12 segundos."},
        {"pt", 600, HoldScope::station,
         "A Estação não está aceitando novos dispositivos por enquanto. Tente de novo em 10 minutos ou toque em Novo "
         "código na Estação."},
        {"es", 16, HoldScope::address,
         "Demasiados códigos incorrectos desde este dispositivo. Vuelve a intentarlo en 16 segundos."},
        {"es", 60, HoldScope::station,
         "La Estación no acepta dispositivos nuevos por ahora. Vuelve a intentarlo en 1 minuto o pulsa Nuevo código en "
         "la Estación."},
        {"it", 120, HoldScope::address, "Troppi codici errati da questo dispositivo. Riprova tra 2 minuti."},
        {"it", 8, HoldScope::station,
         "Per ora la Stazione non accetta nuovi dispositivi. Riprova tra 8 secondi o premi Nuovo codice sulla Stazione."},
        // An older station does not say which.
        {"en", 12, HoldScope::unknown, "The Station is not checking codes from this device for now. Try again in 12 seconds."},
        {"pt", 600, HoldScope::unknown,
         "A Estação não está verificando códigos deste dispositivo por enquanto. Tente de novo em 10 minutos."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.seconds));
        const auto l10n = lookupAppLocalizations(QString::fromLatin1(c.language));
        // No network is involved: the error text is built from seconds and scope, then turned back
        // into a sentence, so both functions must agree on its format.
        EXPECT_EQ(stationConnectError(*l10n, station::heldBackError(c.seconds, c.scope)), QString::fromUtf8(c.told));
    }
}

TEST(HeldBackOnLoopback, AnOlderStationsHoldIsToldWithoutSayingWhomItHoldsBack) {
    // A bare WebSocket server plays the older station, since the current one states a scope with
    // its holds.
    QWebSocketServer older{QStringLiteral("older"), QWebSocketServer::NonSecureMode};
    ASSERT_TRUE(older.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&older, &QWebSocketServer::newConnection, [&older] {
        QWebSocket* socket = older.nextPendingConnection();
        // Makes the server own the socket, so it is freed with it when the test ends.
        socket->setParent(&older);
        QObject::connect(socket, &QWebSocket::textMessageReceived, [socket](const QString&) {
            // Whatever the desk sends gets this reply, which has a wait of 12 seconds but no
            // scope. The desk must still recognise a hold and not report a wrong code.
            socket->sendTextMessage(NetMsg::encode("error", Json{{"code", "BAD_CODE"}, {"heldBack", 12}}));
            // Closed after sending, so the desk has the reason before it sees the connection end.
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
        });
    });
    qint64 now = 5'000'000;
    auto desk = StationClient::make({.timings = heldAtOnce(now)});
    await(desk->connect(code, "127.0.0.1", "Mesa", older.serverPort(), PeerRole::master));
    ASSERT_TRUE(runUntil([&] { return desk->status() != ClientStatus::connecting; }));
    EXPECT_EQ(desk->lastError(), station::heldBackError(12));
    EXPECT_EQ(stationConnectError(*lookupAppLocalizations(QStringLiteral("en")), desk->lastError().value_or(QString())),
              "The Station is not checking codes from this device for now. Try again in 12 seconds.");
    EXPECT_TRUE(desk->isHeldBack());
    desk->dispose();
}

TEST(HeldBackOnLoopback, AWrongCodeThatWasCheckedIsStillAWrongCodeForOlderAndNewerDesks) {
    qint64 now = 5'000'000;
    auto station = loopbackServer(heldAtOnce(now));
    station->start("Palco", false, code);
    PeerFrom older("127.0.0.1");
    ASSERT_EQ(older.pair(station->port(), "0000"), "BAD_CODE");
    // The missing field is what tells a checked wrong code from a held one, since both carry
    // BAD_CODE.
    EXPECT_FALSE(older.received.front().contains(station::heldBackField));

    auto desk = StationClient::make({.timings = heldAtOnce(now)});
    // The clock has not moved since the first wrong code from this address. This one is still
    // checked, so a single failure brings no hold.
    await(desk->connect("1111", "127.0.0.1", "Mesa", station->port(), PeerRole::master));
    ASSERT_TRUE(runUntil([&] { return desk->status() != ClientStatus::connecting; }));
    EXPECT_EQ(desk->lastError(), station::errors::badCode);
    EXPECT_EQ(stationConnectError(*lookupAppLocalizations(QStringLiteral("en")), *desk->lastError()), "Wrong code.");
    desk->dispose();
}

// Follows a desk that reconnects on its own. A hold must not make it discard the remembered code,
// and it must pair without the user's help when the hold ends.
TEST(HeldBackOnLoopback, ARememberedDeskThatMeetsAHoldBackAfterAStationRestartPairsOnceItEnds) {
    qint64 now = 5'000'000;
    const auto stationOn = [&](quint16 port) {
        auto station = std::make_shared<StationServer>(
            StationServer::Services{.timings = clockedTimings(now), .listenAddress = QHostAddress::LocalHost, .announcedPort = port});
        station->start("Palco", true, code);
        return station;
    };
    // The port changes with the restart but the stationId stays the same, which ties the new entry
    // to the remembered one.
    const auto entryFor = [](const StationServer& station) {
        return FoundStation{.name = station.name(), .host = "127.0.0.1", .port = station.port(), .stationId = "id-palco"};
    };
    auto station = stationOn(freePort());
    // Stands in for discovery: the desk reads this list through a reference, so the test decides
    // when a station becomes visible. It is declared before outputs, which uses it.
    std::vector<FoundStation> discovered;
    StationNetOutputs outputs{{.deviceName = [] { return QStringLiteral("Mesa"); },
                               .discovered = [&] { return discovered; },
                               .makeClient = [&] { return StationClient::make({.timings = clockedTimings(now)}); },
                               .timings = clockedTimings(now)}};
    ASSERT_EQ(await(outputs.connect("out-1", entryFor(*station), code, true)), std::nullopt);

    // Restarted, the station has forgotten the desk, and guessers pause new pairings before the
    // desk finds it again.
    station->stop();
    // The desk must have noticed the loss first, or a later isConnected could still mean the old
    // connection.
    ASSERT_TRUE(runUntil([&] { return !outputs.isConnected("out-1"); }));
    station = stationOn(freePort());
    // One wrong code from each of twenty addresses starts the pause without a single failure from
    // the desk's own 127.0.0.1.
    for (int n = 0; n < 20; ++n)
        ASSERT_EQ(PeerFrom(QStringLiteral("127.0.1.%1").arg(n + 1)).pair(station->port(), "0000"), "BAD_CODE");
    ASSERT_TRUE(station->pairingPaused());
    // Shown only once the pause is on; had the desk seen the new station earlier, it could have
    // paired before the pause began.
    discovered = {entryFor(*station)};

    // Nobody calls connect here; the desk has to try by itself. The chain also copes with a client
    // not yet made or without an error.
    ASSERT_TRUE(runUntil([&] {
        const auto client = outputs.clientOf("out-1");
        return client && client->lastError() && station::heldBackSeconds(*client->lastError());
    }));
    EXPECT_FALSE(outputs.needsNewCode("out-1")) << "nothing was checked: the remembered code may be right";
    EXPECT_EQ(station->wrongCodesWithinDay(), 20);

    // Ends the pause of ten minutes. The desk must then retry with the code it kept.
    now += 10 * minute;
    ASSERT_TRUE(runUntil([&] { return outputs.isConnected("out-1"); }));
    // The one peer is the desk: no guesser got in, and the retries left no second entry.
    EXPECT_EQ(station->peers().size(), 1u);
    // Done while the station, the list and the clock it reads still exist.
    outputs.dispose();
}
