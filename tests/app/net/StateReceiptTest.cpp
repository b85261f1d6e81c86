// A network output reports a state as received only once its station has handled it: the
// station answers the ping that follows the state after the state, even one read on a worker.
#include "StationTestSupport.h"

#include "net/PeerInbox.h"
#include "net/StationClient.h"
#include "net/StationNetOutputs.h"
#include "net/StationServer.h"

#include <gtest/gtest.h>

#include <QSemaphore>
#include <QSignalSpy>

using namespace brivon;
using namespace brivon::testing;

namespace {

const QString code = QStringLiteral("4821");

// A test-pattern state large enough for the station to read it on a worker thread.
QString largeState() {
    Json state = decodeJson(stateText(OutputMode::testPattern).toUtf8());
    state["scene"]["name"] = std::string(PeerInbox::largeChars + 1024, 'x');
    return QString::fromUtf8(encodeJson(state));
}

}  // namespace

TEST(StateReceipts, ComeOnlyOnceTheStationHandledTheState) {
    auto station = loopbackServer();
    station->start("Palco", false, code);
    QStringList handled;
    station->setOnPeerMessage([&](const PeerPtr&, const Json& message) {
        if (NetMsg::typeOf(message) == "state") handled << *NetMsg::text(message, "state");
    });
    // The station's reading of large texts waits until the test lets it go on (at the latest as
    // the test ends, so that no worker is left waiting).
    struct Gate {
        ~Gate() { semaphore.release(100); }
        QSemaphore semaphore;
    } reading;
    station->setMessageReader([&reading](const QString& text) {
        if (text.size() > PeerInbox::largeChars) reading.semaphore.acquire();
        return NetMsg::decode(text);
    });

    StationNetOutputs outputs{{.deviceName = [] { return QStringLiteral("Mesa"); },
                               .discovered = [] { return std::vector<FoundStation>{}; },
                               .makeClient = [] { return StationClient::make({.timings = fastTimings()}); },
                               .timings = fastTimings()}};
    const FoundStation entry{.name = "Palco", .host = "127.0.0.1", .port = station->port()};
    ASSERT_EQ(await(outputs.connect("out-1", entry, code)), std::nullopt);
    EXPECT_EQ(outputs.receivedState("out-1"), std::nullopt) << "nothing sent yet";

    const QString small = stateText(OutputMode::normal);
    outputs.send("out-1", small);
    EXPECT_EQ(outputs.receivedState("out-1"), std::nullopt) << "sent, not yet handled";
    ASSERT_TRUE(runUntil([&] { return outputs.receivedState("out-1") == small; }));
    EXPECT_EQ(handled, QStringList{small});

    // A state still being read: pings after it wait behind it, and so does its receipt.
    QSignalSpy receipts(&outputs, &NetOutputs::stateReceived);
    const QString large = largeState();
    outputs.send("out-1", large);
    ASSERT_TRUE(runUntil([&] { return station->messagesBeingRead() == 1; }));
    for (int i = 0; i < 20; ++i) drainEvents();
    EXPECT_EQ(outputs.receivedState("out-1"), std::nullopt);
    EXPECT_EQ(handled.size(), 1);
    reading.semaphore.release();
    ASSERT_TRUE(runUntil([&] { return outputs.receivedState("out-1") == large; }));
    EXPECT_EQ(handled.size(), 2);
    EXPECT_EQ(handled.back(), large);
    EXPECT_FALSE(receipts.isEmpty());
    EXPECT_EQ(receipts.back().at(0).toString(), "out-1");

    // A new connection confirms nothing of the old one's.
    station->stop();
    ASSERT_TRUE(runUntil([&] { return !outputs.isConnected("out-1"); }));
    EXPECT_EQ(outputs.receivedState("out-1"), std::nullopt);
    outputs.dispose();
}
