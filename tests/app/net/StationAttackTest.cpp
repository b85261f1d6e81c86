// A station whose pairing code is being guessed from many addresses: the pauses of new pairings
// grow, the owner's desks re-pair with a new code, and closing sockets to make room logs a line a
// minute at most.
#include "StationTestSupport.h"

#include "net/PairingGuard.h"
#include "net/StationServer.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace brivon;
using namespace brivon::testing;

namespace {

// The tests' clocks count in milliseconds, so a minute is 60,000 and a day 86,400,000.
constexpr qint64 minute = 60'000;
constexpr qint64 day = 24 * 60 * minute;

// Twenty wrong codes, one from each of twenty addresses.
void twentyWrongCodes(PairingGuard& guard) {
    // Each address fails just once per call, so it is the total over all addresses that starts the
    // pause the callers check for, not one address failing repeatedly.
    for (int host = 0; host < 20; ++host) guard.recordFailure(QStringLiteral("10.0.0.%1").arg(host));
}

// Points at a running test's own list while that test collects; while it is null, the handler
// below passes every line on.
std::vector<QString>* evictionLines = nullptr;
QtMessageHandler passOn = nullptr;

// Qt takes a plain function as its message handler, which can capture nothing, so the list and the
// previous handler have to be globals. A line kept here does not reach the previous handler.
void keepEvictionLines(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (evictionLines && text.contains(QStringLiteral("fechadas para dar lugar"))) evictionLines->push_back(text);
    else if (passOn) passOn(type, context, text);
}

}  // namespace

TEST(StationUnderAttack, EachPauseWithinADayOfTheLastLastsTwiceAsLongUpToADay) {
    qint64 now = 1'000'000;
    StationTimings timings;
    timings.clock = [&now] { return now; };
    PairingGuard guard(timings);

    std::vector<qint64> lengths;
    // The first pause starts at 1,000,000 and ends ten minutes later, at 1,600,000. Each next
    // round comes half an hour after a pause has ended, well within a day, so the length keeps
    // doubling: 640 gives 1280, and then 2560 is cut to the 1440 minutes of a day.
    for (int pause = 0; pause < 10; ++pause) {
        twentyWrongCodes(guard);
        ASSERT_TRUE(guard.isPaused());
        lengths.push_back(guard.lastPauseLength() / minute);
        now = guard.pausedUntil() + 30 * minute;
        ASSERT_FALSE(guard.isPaused());
    }
    EXPECT_EQ(lengths, (std::vector<qint64>{10, 20, 40, 80, 160, 320, 640, 1280, 1440, 1440}));

    // Exactly a day after the last pause's end already counts as quiet.
    now = guard.pausedUntil() + day;
    twentyWrongCodes(guard);
    EXPECT_EQ(guard.lastPauseLength(), 10 * minute) << "a quiet day starts again from ten minutes";

    // A new code lifts the pause; the next one still lasts twice as long.
    now += minute;
    // Lifting ends the pause but keeps the memory of its length: ten minutes become twenty. The
    // new pause is counted from the present moment, not from the end of the lifted one.
    guard.liftPause();
    EXPECT_FALSE(guard.isPaused());
    twentyWrongCodes(guard);
    EXPECT_EQ(guard.lastPauseLength(), 20 * minute);
    EXPECT_EQ(guard.pausedUntil(), now + 20 * minute);
}

TEST(StationUnderAttack, TwentyAddressesGuessingWheneverAllowedGetTheDaysBudgetEachDay) {
    qint64 now = 0;
    StationTimings timings;
    timings.clock = [&now] { return now; };
    PairingGuard guard(timings);
    std::vector<int> perDay(4, 0);
    // Walks four days minute by minute, with all twenty addresses trying in each minute. The guard
    // is asked before each single guess, because a failure of an earlier address in the same
    // minute can already have closed the door to the later ones.
    for (; now < 4 * day; now += minute)
        for (int host = 0; host < 20; ++host) {
            const QString address = QStringLiteral("10.0.0.%1").arg(host);
            if (!guard.mayCheck(address)) continue;
            ++perDay[std::size_t(now / day)];
            guard.recordFailure(address);
        }
    // The day's budget, and less once the pauses have grown long.
    EXPECT_EQ(perDay, (std::vector<int>{50, 50, 50, 40}));
}

TEST(StationUnderAttack, DesksThatPairedRePairDuringAPauseAfterANewCodeWhichKeepsThePauseLength) {
    qint64 now = 5'000'000;
    auto server = std::make_shared<StationServer>(
        StationServer::Services{.timings = clockedTimings(now), .listenAddress = QHostAddress::LocalHost});
    server->start("Palco", false, "4821");
    ASSERT_EQ(PeerFrom("127.0.0.2").pair(server->port(), "4821"), "welcome");
    // Each round needs a subnet of its own, so that no address fails twice and only the total over
    // all addresses counts. A failed ASSERT leaves only this lambda, not the test.
    const auto guessTwenty = [&](int subnet) {
        for (int n = 0; n < 20; ++n)
            ASSERT_EQ(PeerFrom(QStringLiteral("127.0.%1.%2").arg(subnet).arg(n)).pair(server->port(), "0000"), "BAD_CODE");
        ASSERT_TRUE(server->pairingPaused());
    };
    guessTwenty(1);

    // "New code", as the settings screen does it.
    server->stop();
    server->start("Palco", false, "5555");
    // The restart brings in the new code; this call then lifts the pause. The next round of
    // guesses starts a second one, and the checks below run inside it.
    server->pairingCodeRenewed();
    EXPECT_FALSE(server->pairingPaused());
    guessTwenty(2);

    EXPECT_EQ(PeerFrom("127.0.0.2").pair(server->port(), "5555"), "welcome")
        << "the owner's desk, with the new code, within the old code's small budget";
    EXPECT_EQ(PeerFrom("127.0.0.2").pair(server->port(), "4821"), "BAD_CODE") << "the old code is gone";
    // The code is right, yet the answer is the one a wrong code gets, so the reply does not tell a
    // stranger that a pause is on.
    EXPECT_EQ(PeerFrom("127.0.0.3").pair(server->port(), "5555"), "BAD_CODE") << "a stranger waits";
    // The clock has stood at 5,000,000 until here, so a ten-minute pause would end at 5,600,000,
    // right now. The refusal shows that the length has doubled; the next step reaches 6,200,000,
    // the end of twenty minutes.
    now += 10 * minute;
    EXPECT_EQ(PeerFrom("127.0.0.3").pair(server->port(), "5555"), "BAD_CODE") << "the second pause lasts twenty minutes";
    now += 10 * minute;
    EXPECT_EQ(PeerFrom("127.0.0.3").pair(server->port(), "5555"), "welcome");

    // The desk's address is still held to its own limit.
    for (int n = 0; n < 20; ++n) ASSERT_EQ(PeerFrom("127.0.0.2").pair(server->port(), "0000"), "BAD_CODE");
    EXPECT_EQ(PeerFrom("127.0.0.2").pair(server->port(), "5555"), "BAD_CODE") << "locked out";
}

TEST(StationUnderAttack, SocketsClosedToMakeRoomAreLoggedOnceAMinuteWithTheirCount) {
    qint64 now = 5'000'000;
    auto server = std::make_shared<StationServer>(StationServer::Services{
        .timings = clockedTimings(now), .listenAddress = QHostAddress::LocalHost, .maxUnpaired = 2});
    server->start("Palco", false, "4821");
    std::vector<QString> lines;
    // The list must be in place before the handler is installed, or the first line would be passed
    // on instead of kept.
    evictionLines = &lines;
    passOn = qInstallMessageHandler(keepEvictionLines);

    // Holds every socket until the test ends, so a socket that disconnects was closed by the
    // station and not by its own destruction.
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    const auto openFrom = [&](int host) {
        sockets.push_back(connectFrom(QStringLiteral("127.0.0.%1").arg(host), server->port()));
        ASSERT_TRUE(sockets.back());
        // Every newcomer past the first two closes one socket.
        const int wanted = std::min<int>(2, int(sockets.size()));
        // Waits until the closing has reached the client side, so that each newcomer's eviction is
        // over before the next one connects or the clock moves.
        ASSERT_TRUE(runUntil([&] {
            return std::count_if(sockets.begin(), sockets.end(), [](const auto& socket) {
                       return socket->state() == QAbstractSocket::ConnectedState;
                   }) == wanted;
        }));
    };
    // Reads the number at the end of each kept line; a line without one would count as 0.
    const auto counts = [&] {
        std::vector<int> found;
        for (const QString& line : lines)
            found.push_back(QRegularExpression(QStringLiteral("(\\d+)$")).match(line).captured(1).toInt());
        return found;
    };

    openFrom(2);
    openFrom(2);
    openFrom(3);
    EXPECT_EQ(counts(), std::vector<int>{1}) << "the first at once";
    // Hosts 4 to 8 close five sockets and host 9, one millisecond short of the minute, a sixth,
    // all without a line. Host 10 closes the seventh at the full minute, and the line then written
    // carries all seven.
    for (int host = 4; host <= 8; ++host) openFrom(host);
    now += minute - 1;
    openFrom(9);
    EXPECT_EQ(counts(), std::vector<int>{1});
    now += 1;
    openFrom(10);
    EXPECT_EQ(counts(), (std::vector<int>{1, 7})) << "a minute later, every closing since";

    // The list is local to this test, so neither the handler nor the pointer may outlive it.
    qInstallMessageHandler(passOn);
    evictionLines = nullptr;
}
