#pragma once

#include <QDateTime>

#include <chrono>
#include <functional>

namespace brivon {

// Every deadline and pause of the station protocol in one place, so tests can shorten them.
struct StationTimings {
    using ms = std::chrono::milliseconds;

    // Station: the first message after the socket opened; the whole HTTP request head.
    ms helloDeadline{10'000};
    ms requestHeadDeadline{10'000};
    // Station: how long a kicked or stopped socket may take to close before it is cut.
    ms closeWait{3'000};
    // Peer: the socket must open within this; then pings while connected.
    ms connectTimeout{8'000};
    ms pingInterval{15'000};
    // Peer: a station unheard for this long (a few pings) is shown as not answering, the
    // connection kept, until its next message.
    ms silentAfter{45'000};
    // Network outputs: the welcome is awaited this long, checked at this pace; then retries.
    ms welcomeWait{8'000};
    ms welcomePoll{50};
    ms retryDelay{5'000};
    // Wrong pairing codes from one address: from the fourth on, its next hello waits for its check
    // until a delay after the last, doubling from the first to the longest, as long as wrong codes
    // within the window keep coming; this many within the window lock the address out.
    ms failureDelayFirst{1'000};
    ms failureDelayLongest{60'000};
    // A hello waits at the station at most this long, well within a desk's patience; one that
    // would wait longer is answered at once with how long the station holds it back.
    ms helloHoldLongest{4'000};
    int lockoutFailures = 20;
    ms lockoutWindow{10 * 60'000};
    ms lockoutLength{10 * 60'000};
    // Wrong pairing codes from any addresses: this many within the window pause new pairings
    // for the pause's length (or until a new code); addresses that paired are still checked within
    // their budget below. A pause that begins within `pauseGrowthWithin` of the last one's end lasts twice
    // as long as that one, up to the longest.
    int pauseFailures = 20;
    ms pauseWindow{10 * 60'000};
    ms pauseLength{10 * 60'000};
    ms pauseLongest{24 * 3'600'000};
    ms pauseGrowthWithin{24 * 3'600'000};
    // Wrong pairing codes, but for the first few each day from each address that paired with the
    // current code (its budget below): this many within the window refuse new addresses until the
    // oldest leaves it (or until a new code). An address that paired, with the current code or an
    // earlier one, may still try meanwhile, this many wrong codes within the window: the owner's
    // desks re-pair at once, a guesser gets little.
    int dayBudget = 50;
    ms budgetWindow{24 * 3'600'000};
    int earlierCodeBudget = 5;
    // Milliseconds on a monotonic-enough clock; tests give a fake one.
    std::function<qint64()> clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
};

}  // namespace brivon
