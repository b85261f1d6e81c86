// A live show driven by OSC: queued commands keep up with what arrives, and a command the user
// gives on a screen comes after every OSC command received before it.
#include "../editor/EditorTestSupport.h"

#include "OscTestSupport.h"
#include "TestSupport.h"

#include "osc/OscServer.h"
#include "show/OutputModeNotifier.h"

#include <QDeadlineTimer>
#include <QPushButton>
#include <QTest>
#include <QUdpSocket>


namespace brivon::testing {
namespace {

MarkerPtr cue(int n, int seconds) {
    return Marker::make({.id = QStringLiteral("m%1").arg(n), .name = QStringLiteral("Cue %1").arg(n), .time = std::chrono::seconds(seconds)});
}

class OscLiveShow : public EditorFixture {
public:
    void SetUp() override {
        controller().load(Scene::defaultScene()->copyWith(
            {.mappings = std::vector<QuadMappingPtr>{colourLayer("bottom"), colourLayer("top")},
             .markers = std::vector<MarkerPtr>{cue(1, 2), cue(2, 4), cue(3, 6)}}));
        server = std::make_shared<OscServer>(container, analytics);
        port = freeUdpPort();
        server->start(port);
        ASSERT_TRUE(server->isListening());
    }

    // Sends the datagram and runs the loop one pass at a time until the receiver has counted its
    // messages, so that few turns run meanwhile.
    void sendAndReceive(const QByteArray& datagram, int messages) {
        const int before = server->messageCount();
        QUdpSocket sender;
        sender.writeDatagram(datagram, QHostAddress::LocalHost, port);
        QDeadlineTimer deadline(hangBound);
        while (server->messageCount() != before + messages) {
            ASSERT_FALSE(deadline.hasExpired());
            QCoreApplication::processEvents();
        }
    }

    std::shared_ptr<OscServer> server;
    quint16 port = 0;
};

TEST_F(OscLiveShow, ABacklogThatFitsTheTurnsBudgetRunsInOneTurnInArrivalOrder) {
    // Transport and cue commands never merge: 240 commands, the last ones a cue and a seek.
    std::vector<QByteArray> messages;
    for (int i = 0; i < 60; ++i) {
        messages.push_back(message("/brivon/toggle"));
        messages.push_back(message("/brivon/scene", float(i % 3 + 1)));
        messages.push_back(message("/brivon/blackout"));
        messages.push_back(message("/brivon/layer/1/visible"));
    }
    messages.push_back(message("/brivon/scene", 3.0f));
    messages.push_back(message("/brivon/seek", 5.0f));
    std::vector<Duration> origins;
    const auto heard = container.listen(playbackProvider, [&](const PlaybackState& playback) { origins.push_back(playback.origin); });
    const int turnsBefore = server->turns();
    sendAndReceive(bundle(messages), int(messages.size()));
    ASSERT_TRUE(runUntil([&] { return server->pendingCommands() == 0; }));

    // The fake clock stands still: every command fits the first turn's budget.
    EXPECT_EQ(server->turns() - turnsBefore, 1);
    EXPECT_FALSE(container.read(playbackProvider).playing) << "an even number of toggles";
    EXPECT_EQ(container.read(outputModeProvider), OutputMode::normal) << "an even number of blackouts";
    EXPECT_TRUE(layer("top")->visible);
    ASSERT_GE(origins.size(), 2u);
    EXPECT_EQ(origins[origins.size() - 2], std::chrono::seconds(6));
    EXPECT_EQ(origins.back(), std::chrono::seconds(5));
}

TEST_F(OscLiveShow, TheUsersStopComesAfterEveryCommandReceivedBeforeIt) {
    QPushButton stop(QStringLiteral("Stop"));
    QObject::connect(&stop, &QPushButton::clicked, [this] { playback().stop(); });
    stop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stop, int(brivon::testing::hangBound.count())));

    // Each command takes longer than a turn's budget: one runs per turn, the rest wait.
    const auto slow = container.listen(playbackProvider, [this](const PlaybackState&) {
        clock->jump(OscServer::turnBudget * 2);
    });
    std::vector<QByteArray> messages;
    for (int i = 0; i < 40; ++i) {
        messages.push_back(message("/brivon/scene", 2.0f));
        messages.push_back(message("/brivon/go"));
    }
    sendAndReceive(bundle(messages), int(messages.size()));
    ASSERT_GT(server->pendingCommands(), 0u) << "the backlog ran before the user could act";

    std::vector<Duration> times;
    const auto heard = container.listen(playbackProvider, [&](const PlaybackState& playback) { times.push_back(playback.time); });
    QTest::mouseClick(&stop, Qt::LeftButton);
    EXPECT_EQ(server->pendingCommands(), 0u);
    drainEvents();

    ASSERT_FALSE(times.empty());
    EXPECT_EQ(times.back(), Duration{0}) << "a queued cue moved the playhead after the stop";
    EXPECT_EQ(container.read(playbackProvider).time, Duration{0});
    EXPECT_EQ(container.read(playbackProvider).playing, false);
}

}  // namespace
}  // namespace brivon::testing
