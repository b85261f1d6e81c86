// A station's pairing code against a patient guesser: wrong codes counted over a day within a
// budget, "New code" ending what the old code allowed, and the owner's desks pairing throughout.
// Every test drives the guard's clock itself.
#include "StationTestSupport.h"

#include "LogCapture.h"
#include "net/PairingGuard.h"
#include "net/StationServer.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cstdio>
#include <functional>

using namespace brivon;
using namespace brivon::testing;

namespace {

constexpr qint64 minute = 60'000;
constexpr qint64 day = 24 * 60 * minute;

// The most of `times` (sorted) that fall within any one day.
int mostInADay(const std::vector<qint64>& times) {
    int most = 0;
    for (auto from = times.begin(); from != times.end(); ++from)
        most = std::max(most, int(std::lower_bound(from, times.end(), *from + day) - from));
    return most;
}

// Wrong codes from `count` addresses of their own, one each.
void wrongCodesFrom(PairingGuard& guard, const QString& prefix, int count) {
    for (int n = 0; n < count; ++n) guard.recordFailure(prefix + QString::number(n));
}

// How many wrong codes the guard lets the address have checked, of `tries` in a row.
int checkedOf(PairingGuard& guard, const QString& address, int tries) {
    int checked = 0;
    for (int n = 0; n < tries; ++n)
        if (guard.mayCheck(address)) {
            ++checked;
            guard.recordFailure(address);
        }
    return checked;
}

std::shared_ptr<StationServer> clockedStation(qint64& now, const QString& code) {
    auto server = std::make_shared<StationServer>(
        StationServer::Services{.timings = clockedTimings(now), .listenAddress = QHostAddress::LocalHost});
    server->start("Palco", false, code);
    return server;
}

// "New code" as the settings screen presses it.
void newCode(StationServer& server, const QString& code) {
    server.stop();
    server.start("Palco", false, code);
    server.pairingCodeRenewed();
}

// Wrong codes from `count` loopback addresses of their own (127.0.<subnet>.n), every one refused.
void strangersGuess(StationServer& server, int subnet, int count) {
    for (int n = 0; n < count; ++n)
        ASSERT_EQ(PeerFrom(QStringLiteral("127.0.%1.%2").arg(subnet).arg(n + 1)).pair(server.port(), "0000"), "BAD_CODE");
}

}  // namespace

TEST(PairingBudget, PatientGuessersGetNoMoreCheckedCodesInAWeekThanTheDaysBudgetAllows) {
    struct Guesser {
        const char* name;
        // Addresses that paired with the code before the current one, guessing too; addresses that
        // paired with the current one (10.7.0.n: a host that took a desk's address over).
        int earlier;
        int paired;
        // True when it gets all it may in a day; those that trip the pauses lose more to their
        // growing lengths.
        bool spendsTheBudget;
        // The addresses that send a hello in that minute, seeing whether new addresses are refused.
        std::function<QStringList(qint64 minute, const PairingGuard& guard)> hellos;
    };
    int fresh = 0;
    const auto strangers = [](int count) {
        QStringList addresses;
        for (int n = 0; n < count; ++n) addresses << QStringLiteral("10.0.0.%1").arg(n);
        return addresses;
    };
    const Guesser guessers[] = {
        // Under both ten-minute limits: one address's longest wait allows about 10 in 10 minutes.
        {"19 every 10 minutes from two addresses", 0, 0, true,
         [](qint64 m, const PairingGuard&) {
             QStringList addresses{"10.1.0.1"};
             if (m % 10 < 9) addresses << "10.1.0.2";
             return addresses;
         }},
        {"20 addresses whenever allowed", 0, 0, false, [&](qint64, const PairingGuard&) { return strangers(20); }},
        {"a new address for every guess, 5 a minute", 0, 0, false,
         [&](qint64, const PairingGuard&) {
             QStringList addresses;
             for (int n = 0; n < 5; ++n, ++fresh) addresses << QStringLiteral("10.2.%1.%2").arg(fresh / 250).arg(fresh % 250);
             return addresses;
         }},
        {"19 every 10 minutes, and 3 addresses that paired with the earlier code while new ones are refused", 3, 0, true,
         [](qint64 m, const PairingGuard& guard) {
             QStringList addresses{"10.1.0.1"};
             if (m % 10 < 9) addresses << "10.1.0.2";
             if (guard.isHoldingBack()) addresses << "10.9.0.1" << "10.9.0.2" << "10.9.0.3";
             return addresses;
         }},
        {"19 every 10 minutes, and 2 addresses that paired with the current code, every minute", 0, 2, true,
         [](qint64 m, const PairingGuard&) {
             QStringList addresses{"10.1.0.1", "10.7.0.1", "10.7.0.2"};
             if (m % 10 < 9) addresses << "10.1.0.2";
             return addresses;
         }},
        {"only an address that paired with the current code, every minute", 0, 1, false,
         [](qint64, const PairingGuard&) { return QStringList{"10.7.0.1"}; }},
    };
    for (const Guesser& guesser : guessers) {
        SCOPED_TRACE(guesser.name);
        qint64 now = 0;
        StationTimings timings;
        timings.clock = [&now] { return now; };
        PairingGuard guard(timings);
        for (int n = 1; n <= guesser.earlier; ++n) guard.recordSuccess(QStringLiteral("10.9.0.%1").arg(n));
        guard.newCode();
        for (int n = 1; n <= guesser.paired; ++n) guard.recordSuccess(QStringLiteral("10.7.0.%1").arg(n));
        const QString desk = QStringLiteral("10.8.0.1");
        guard.recordSuccess(desk);

        std::vector<qint64> checked;
        int refused = 0;
        int deskRefused = 0;
        for (qint64 m = 0; m < 7 * 24 * 60; ++m) {
            now = m * minute;
            for (const QString& address : guesser.hellos(m, guard)) {
                if (!guard.mayCheck(address)) {
                    ++refused;
                    continue;
                }
                checked.push_back(now);
                guard.recordFailure(address);
            }
            // The owner's desk reconnects every hour with the current code.
            if (m % 60 == 30) {
                if (guard.mayCheck(desk)) guard.recordSuccess(desk);
                else ++deskRefused;
            }
        }
        const int budget = timings.dayBudget + (guesser.earlier + guesser.paired) * timings.earlierCodeBudget;
        std::printf("[ pairing  ] %s: %zu wrong codes checked in a week, %d hellos refused unchecked, at most %d "
                    "in a day\n",
                    guesser.name, checked.size(), refused, mostInADay(checked));
        EXPECT_LE(mostInADay(checked), budget);
        EXPECT_LE(int(checked.size()), 7 * budget);
        if (guesser.spendsTheBudget) {
            EXPECT_EQ(mostInADay(checked), budget);
        }
        EXPECT_EQ(deskRefused, 0);
    }
}

TEST(PairingBudget, ANewCodeLeavesTheOldCodesAddressesFiveWrongCodesADayWhileNewOnesAreRefused) {
    qint64 now = 1'000'000;
    StationTimings timings;
    timings.clock = [&now] { return now; };
    PairingGuard guard(timings);
    const QString desk = "10.9.0.1";
    const QString otherDesk = "10.9.0.2";
    const QString stranger = "10.5.0.1";
    guard.recordSuccess(desk);
    guard.recordSuccess(otherDesk);

    // A day's budget spent in twenty-minute steps, under the growing pauses.
    for (int step = 0; step < 3; ++step) {
        wrongCodesFrom(guard, QStringLiteral("10.%1.0.").arg(step), step < 2 ? 20 : 10);
        now += 20 * minute;
    }
    ASSERT_FALSE(guard.isPaused());
    EXPECT_TRUE(guard.isBudgetSpent());
    EXPECT_EQ(guard.wrongCodesWithinDay(), 50);
    EXPECT_FALSE(guard.mayCheck(stranger));
    EXPECT_TRUE(guard.mayCheck(desk)) << "paired with the current code";
    guard.liftPause();
    EXPECT_TRUE(guard.isBudgetSpent()) << "a plain lift of a pause keeps the day's count";
    EXPECT_EQ(guard.nextChangeAt(), now - 60 * minute + day) << "the day's oldest wrong codes leave first";

    guard.newCode();
    EXPECT_FALSE(guard.isHoldingBack());
    EXPECT_EQ(guard.wrongCodesWithinDay(), 0) << "earlier guesses say nothing of the new code";
    EXPECT_EQ(guard.nextChangeAt(), std::nullopt);
    EXPECT_FALSE(guard.pairedWithCurrentCode(desk));

    wrongCodesFrom(guard, "10.3.0.", 20);
    ASSERT_TRUE(guard.isPaused());
    EXPECT_FALSE(guard.mayCheck(stranger));
    EXPECT_EQ(checkedOf(guard, desk, 10), 5) << "the old code's address has five of its own";
    EXPECT_FALSE(guard.mayCheck(desk));
    // The owner's other desk re-pairs at its second try and is exempt again.
    ASSERT_TRUE(guard.mayCheck(otherDesk));
    guard.recordFailure(otherDesk);
    ASSERT_TRUE(guard.mayCheck(otherDesk));
    guard.recordSuccess(otherDesk);
    EXPECT_TRUE(guard.pairedWithCurrentCode(otherDesk));
    EXPECT_EQ(checkedOf(guard, otherDesk, 3), 3);

    // A day later, during another pause, five more, and no more.
    now += day;
    wrongCodesFrom(guard, "10.4.0.", 20);
    ASSERT_TRUE(guard.isPaused());
    EXPECT_EQ(checkedOf(guard, desk, 10), 5);
    EXPECT_FALSE(guard.mayCheck(stranger));
    guard.newCode();
    EXPECT_TRUE(guard.mayCheck(stranger)) << "a new code starts afresh";
}

TEST(PairingOnLoopback, ADeskWithTheCurrentCodePairsDuringEveryPauseAndAfterTheBudgetIsSpent) {
    qint64 now = 5'000'000;
    auto server = clockedStation(now, "4821");
    const QString desk = "127.0.0.2";
    ASSERT_EQ(PeerFrom(desk).pair(server->port(), "4821"), "welcome");
    ASSERT_EQ(PeerFrom("127.0.0.3").pair(server->port(), "4821"), "welcome");

    struct Step {
        const char* held;
        std::function<void()> reach;
    };
    const Step steps[] = {
        {"the first pause", [&] { strangersGuess(*server, 1, 20); }},
        {"a pause twice as long",
         [&] {
             now += 10 * minute;
             strangersGuess(*server, 2, 20);
         }},
        {"the day's budget spent, no pause",
         [&] {
             now += 20 * minute;
             strangersGuess(*server, 3, 10);
             EXPECT_EQ(server->wrongCodesWithinDay(), 50);
         }},
        {"the budget spent, and another desk's address past its own five wrong codes",
         [&] {
             // Its first five are its own; then it is held back as any address is.
             for (int n = 0; n < 7; ++n) ASSERT_EQ(PeerFrom("127.0.0.3").pair(server->port(), "1111"), "BAD_CODE");
             EXPECT_EQ(server->wrongCodesWithinDay(), 55);
         }},
        {"a pause after a new code that the desk re-paired with",
         [&] {
             newCode(*server, "5555");
             EXPECT_EQ(PeerFrom(desk).pair(server->port(), "5555"), "welcome");
             strangersGuess(*server, 4, 20);
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.held);
        ASSERT_NO_FATAL_FAILURE(step.reach());
        ASSERT_TRUE(server->pairingPaused());
        EXPECT_EQ(PeerFrom("127.0.0.9").pair(server->port(), server->code()), "BAD_CODE") << "a new address waits";
        for (int again = 0; again < 2; ++again) EXPECT_EQ(PeerFrom(desk).pair(server->port(), server->code()), "welcome");
    }
    EXPECT_EQ(PeerFrom(desk).pair(server->port(), "4821"), "BAD_CODE") << "the old code is gone";
}

TEST(PairingOnLoopback, ParallelSocketsOfAnOldCodesAddressGetFiveCheckedCodesAndNoMore) {
    qint64 now = 5'000'000;
    auto server = clockedStation(now, "4821");
    const QString desk = "127.0.0.2";
    ASSERT_EQ(PeerFrom(desk).pair(server->port(), "4821"), "welcome");
    newCode(*server, "5555");
    strangersGuess(*server, 1, 20);
    ASSERT_TRUE(server->pairingPaused());
    ASSERT_EQ(server->wrongCodesWithinDay(), 20);

    // Two rounds of as many sockets as the address may open: the old code's address is held to the
    // share of an address that has not paired, and its hellos wait side by side.
    for (int round = 0; round < 2; ++round) {
        std::vector<std::unique_ptr<PeerFrom>> peers;
        for (int n = 0; n < 8; ++n) {
            auto peer = std::make_unique<PeerFrom>(desk);
            if (peer->open(server->port())) peers.push_back(std::move(peer));
        }
        EXPECT_EQ(peers.size(), 4u);
        for (std::size_t n = 0; n < peers.size(); ++n) peers[n]->hello(QString::number(1000 + round * 10 + int(n)));
        for (auto& peer : peers) EXPECT_EQ(peer->answer(), "BAD_CODE");
    }
    EXPECT_EQ(server->wrongCodesWithinDay(), 25) << "five of the eight were checked";
    EXPECT_EQ(PeerFrom(desk).pair(server->port(), "5555"), "BAD_CODE") << "its budget is spent, the pause goes on";

    now += day;
    EXPECT_FALSE(server->pairingPaused());
    EXPECT_EQ(PeerFrom(desk).pair(server->port(), "5555"), "welcome");
}

TEST(PairingOnLoopback, RefusedHellosAreLoggedOnceAMinuteWithTheirCount) {
    qint64 now = 5'000'000;
    auto server = clockedStation(now, "4821");
    LogCapture log;
    const auto counts = [&] {
        std::vector<int> found;
        const QRegularExpression line(QStringLiteral("^\\[station\\] pareamentos recusados: (\\d+) \\(o último: 127\\.0\\.\\d+\\.\\d+, BAD_CODE\\)$"));
        for (const QString& text : log.lines())
            if (const auto match = line.match(text); match.hasMatch()) found.push_back(match.captured(1).toInt());
        return found;
    };

    strangersGuess(*server, 1, 25);
    EXPECT_EQ(counts(), std::vector<int>{1}) << "the first at once";
    now += minute;
    strangersGuess(*server, 2, 1);
    EXPECT_EQ(counts(), (std::vector<int>{1, 25})) << "a minute later, every refusal since";
}
