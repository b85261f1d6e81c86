/*
 * Sends OSC datagrams over loopback to a running server and checks what they do to playback,
 * master, output mode and layers. Most messages come from the external oscsend tool, so encoding
 * and parsing are tested against another implementation; malformed and nested datagrams are built
 * by hand as raw bytes. Both ways of sending run the event loop until the server's message count
 * has risen and its queue is empty, and only then are the holders read. State carries over from
 * one message to the next within a test, so the order of the sends matters.
 */
#include "../editor/EditorTestSupport.h"

#include "TestSupport.h"

#include "show/MasterNotifier.h"
#include "show/OutputModeNotifier.h"
#include "osc/OscServer.h"

#include <QProcess>
#include <QStandardPaths>
#include <QUdpSocket>
#include <QtEndian>

#include <cmath>
#include <functional>

namespace brivon::testing {
namespace {

using namespace std::chrono_literals;

// Binding to port 0 lets the system choose a free port. The probe closes on return, which frees
// that port for the caller to bind.
quint16 freeUdpPort() {
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

class OscServerTest : public EditorFixture {
public:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the tests never use a server
        // that was not created.
        if (QStandardPaths::findExecutable(QStringLiteral("oscsend")).isEmpty())
            GTEST_SKIP() << "oscsend (liblo-tools) is not installed";
        // Listed against their order in time on purpose: the cue rows expect scene 2 to be the
        // marker at 8 s, which stands first here, so cues are numbered by time.
        auto markers = std::vector<MarkerPtr>{Marker::make({.id = "m2", .name = "Finale", .time = 8s}),
                                              Marker::make({.id = "m1", .name = "Intro", .time = 2s})};
        // The name has a space and capitals, for the rows that address the layer by a
        // percent-encoded name in other letter case. Counted from the top it is layer 2, between
        // "top" and "bottom".
        auto named = QuadMapping::make({.id = "named", .name = QStringLiteral("Big Wall"), .shape = Shape::quad(QuadMapping::defaultCorners()),
                                        .paint = ColorPaint::make(0xFF0000FF), .outputId = "out-1"});
        controller().load(Scene::defaultScene()->copyWith(
            {.mappings = std::vector<QuadMappingPtr>{colourLayer("bottom"), named, colourLayer("top")}, .markers = markers}));
        server = std::make_shared<OscServer>(container, analytics);
        port = freeUdpPort();
        server->start(port);
        ASSERT_TRUE(server->isListening()) << server->lastError().value_or(FailureSummary{}).subject.toStdString();
    }

    // One message from the real sender; waits until the server has counted and run it.
    void oscsend(const QString& address, const QString& types = {}, const QStringList& values = {}) {
        const int before = server->messageCount();
        QStringList arguments{QStringLiteral("127.0.0.1"), QString::number(port), address};
        // With no types the tool gets the address alone, which sends a message without arguments;
        // that is how the flipping form of a command is reached.
        if (!types.isEmpty()) arguments << types << values;
        // Blocks until the tool exits. The datagram waits in the socket meanwhile and is read once
        // runUntil turns the event loop.
        ASSERT_EQ(QProcess::execute(QStringLiteral("oscsend"), arguments), 0);
        ASSERT_TRUE(runUntil([&] { return server->messageCount() > before && server->pendingCommands() == 0; }))
            << address.toStdString();
    }
    void sendBytes(const QByteArray& datagram) {
        QUdpSocket sender;
        sender.writeDatagram(datagram, QHostAddress::LocalHost, port);
        // A marker datagram after it: once the marker is counted, the bytes before it were read.
        const int before = server->messageCount();
        // The length is explicit because the bytes hold NULs: five characters and three NULs fill
        // the 8 bytes. The marker is counted too, so each call adds one to messageCount() beyond
        // the messages in its datagram.
        sender.writeDatagram(QByteArray("/mark\0\0\0", 8), QHostAddress::LocalHost, port);
        ASSERT_TRUE(runUntil([&] { return server->messageCount() > before && server->pendingCommands() == 0; }));
    }

    using EditorFixture::layer;
    // Public, since the checks in the table are lambdas outside the class.
    double master() { return container.read(masterProvider); }
    Duration time() { return container.read(playbackProvider).time; }
    double opacity(const char* id) { return layer(id)->opacity; }
    OutputMode mode() { return container.read(outputModeProvider); }

    std::shared_ptr<OscServer> server;
    quint16 port = 0;
};

TEST_F(OscServerTest, CommandsFromARealSender) {
    struct Row {
        const char* address;
        const char* types;
        QStringList values;
        std::function<void(OscServerTest&)> check;
    };
    // T and N count as 1 and F as 0. Blackout with 0 also leaves the test pattern for normal
    // output. Scene 0, scene 3 of two cues, layer 4 of three and addresses in the wrong letter
    // case change nothing, so their checks expect the value an earlier row left. The x row
    // compares with a tolerance because 0.1 is not exact as a 32-bit float, while 0.25 and 0.5
    // are.
    const std::vector<Row> rows = {
        {"/brivon/seek", "s", {"5.5"}, [](auto& t) { EXPECT_EQ(t.time(), 5500ms); }},
        {"/brivon/seek", "T", {}, [](auto& t) { EXPECT_EQ(t.time(), 1000ms); }},
        {"/brivon/seek", "N", {}, [](auto& t) { EXPECT_EQ(t.time(), 1000ms); }},
        {"/brivon/seek", "d", {"2.5"}, [](auto& t) { EXPECT_EQ(t.time(), 2500ms); }},
        {"//brivon//scene/", "i", {"2"}, [](auto& t) { EXPECT_EQ(t.time(), 8s); }},
        {"/ravavo/scene", "s", {"INTRO"}, [](auto& t) { EXPECT_EQ(t.time(), 2s); }},
        {"/brivon/scene", "i", {"0"}, [](auto& t) { EXPECT_EQ(t.time(), 2s); }},
        {"/brivon/scene", "i", {"3"}, [](auto& t) { EXPECT_EQ(t.time(), 2s); }},
        {"/brivon/scene", "s", {"2"}, [](auto& t) { EXPECT_EQ(t.time(), 8s); }},
        {"/brivon/master", "f", {"0.25"}, [](auto& t) { EXPECT_DOUBLE_EQ(t.master(), 0.25); }},
        {"/brivon/master", "F", {}, [](auto& t) { EXPECT_DOUBLE_EQ(t.master(), 0.0); }},
        {"/brivon/blackout", "", {}, [](auto& t) { EXPECT_EQ(t.mode(), OutputMode::blackout); }},
        {"/brivon/blackout", "", {}, [](auto& t) { EXPECT_EQ(t.mode(), OutputMode::normal); }},
        {"/brivon/blackout", "i", {"1"}, [](auto& t) { EXPECT_EQ(t.mode(), OutputMode::blackout); }},
        {"/brivon/testpattern", "T", {}, [](auto& t) { EXPECT_EQ(t.mode(), OutputMode::testPattern); }},
        {"/brivon/blackout", "i", {"0"}, [](auto& t) { EXPECT_EQ(t.mode(), OutputMode::normal); }},
        {"/brivon/layer/1/opacity", "f", {"0.5"}, [](auto& t) { EXPECT_DOUBLE_EQ(t.opacity("top"), 0.5); }},
        {"/brivon/layer/big%20WALL/visible", "", {}, [](auto& t) { EXPECT_FALSE(t.layer("named")->visible); }},
        {"/brivon/paint/Big%20Wall/visible", "T", {}, [](auto& t) { EXPECT_TRUE(t.layer("named")->visible); }},
        {"/ravavo/mapping/2/x", "f", {"0.1"},
         [](auto& t) { EXPECT_NEAR(t.layer("named")->baseValue(AnimProp::contentX()), 0.1, 1e-6); }},
        {"/brivon/layer/3/rotation", "d", {"45"},
         [](auto& t) { EXPECT_DOUBLE_EQ(t.layer("bottom")->baseValue(AnimProp::contentRotation()), 45); }},
        {"/brivon/layer/1", "f", {"0.1"}, [](auto& t) { EXPECT_DOUBLE_EQ(t.opacity("top"), 0.5); }},
        {"/brivon/layer/4/opacity", "f", {"0.1"}, [](auto& t) { EXPECT_DOUBLE_EQ(t.opacity("bottom"), 1.0); }},
        {"/Brivon/seek", "i", {"3"}, [](auto& t) { EXPECT_EQ(t.time(), 8s); }},
        {"/brivon/Seek", "i", {"3"}, [](auto& t) { EXPECT_EQ(t.time(), 8s); }},
    };
    // Rows share one server and one scene, so moving or removing a row can break later ones: the
    // "/brivon/layer/1" row, for one, expects the opacity 0.5 set several rows before.
    for (const Row& row : rows) {
        oscsend(row.address, row.types, row.values);
        SCOPED_TRACE(row.address);
        row.check(*this);
    }
    EXPECT_EQ(server->messageCount(), int(rows.size()));
    EXPECT_EQ(server->lastMessage(), QStringLiteral("/brivon/Seek 3"));
    // An unknown address or a number out of range is ignored without being recorded as an error.
    EXPECT_FALSE(server->lastError().has_value());
    EXPECT_EQ(analytics->names(), std::vector<QString>{"osc.start"}) << "only osc.start; edits record their own";
}

TEST_F(OscServerTest, FadeDefaultsToOneAndAHalfSeconds) {
    container.notifier(masterProvider).set(1.0);
    oscsend("/brivon/fade", "i", {"0"});
    // Half of 1.5 s takes the master from 1 to about 0.5. The next 800 ms bring the total to 1550
    // ms, past the end, where the value has to be exactly 0.
    clock->advance(750ms);
    EXPECT_NEAR(container.read(masterProvider), 0.5, 0.02);
    clock->advance(800ms);
    EXPECT_DOUBLE_EQ(container.read(masterProvider), 0.0);
}

TEST_F(OscServerTest, NumbersThatAreNotFiniteOrTooLargeNeverReachTheHolders) {
    container.notifier(playbackProvider).seek(3s);
    container.notifier(masterProvider).set(0.5);
    // Kept to compare at the end: none of the rows may lead to another scene.
    const ScenePtr before = scene();
    struct Row {
        const char* address;
        const char* types;
        QStringList values;
        // Rows that leave this out expect an invalid value; only the two with a bad layer name
        // give their own kind.
        FailureKind kind = FailureKind::OscValueInvalid;
    };
    const std::vector<Row> rows = {
        {"/brivon/seek", "I", {}},
        {"/brivon/seek", "d", {"1e300"}},
        {"/brivon/seek", "s", {"nan"}},
        {"/brivon/master", "I", {}},
        {"/brivon/master", "f", {"nan"}},
        {"/brivon/fade", "fI", {"0"}},
        {"/brivon/fade", "I", {}},
        {"/brivon/scene", "I", {}},
        {"/brivon/layer/1/opacity", "I", {}},
        {"/brivon/layer/1/x", "d", {"nan"}},
        {"/brivon/layer/bad%zzname/visible", "", {}, FailureKind::OscLayerNameInvalid},
        {"/brivon/layer/%ff%fe/opacity", "f", {"0.5"}, FailureKind::OscLayerNameInvalid},
    };
    for (const Row& row : rows) {
        oscsend(row.address, row.types, row.values);
        ASSERT_TRUE(server->lastError().has_value()) << row.address << " " << row.types;
        EXPECT_EQ(server->lastError()->kind, row.kind) << row.address << " " << row.types;
        // The subject is the address as it was sent, with its percent escapes still in place.
        EXPECT_EQ(server->lastError()->subject, QString(row.address));
    }
    EXPECT_EQ(time(), 3s);
    EXPECT_EQ(container.read(masterProvider), 0.5);
    // A fade shows only as the clock moves, so the master is read once more after 2 s.
    clock->advance(2s);
    EXPECT_EQ(container.read(masterProvider), 0.5) << "no fade started";
    EXPECT_EQ(scene(), before);
}

TEST_F(OscServerTest, MalformedDatagramsAreIgnoredAndLaterMessagesStillRun) {
    // Three ways to be malformed: an address cut off before its terminator, an address without the
    // leading slash, and a blob that declares 16 bytes where the datagram ends.
    sendBytes(QByteArray("/br", 3));
    sendBytes(QByteArray("brivon/stop\0,i\0\0\0\0\0\1", 20));
    sendBytes(QByteArray("/brivon/seek\0\0\0\0,b\0\0\0\0\0\x10\0\0", 24));
    EXPECT_EQ(server->messageCount(), 3) << "only the three marker messages";

    // One bundle inside another: both messages run in order; a failing one does not stop the rest.
    auto element = [](const QByteArray& bytes) {
        // A bundle element is its size as a big-endian 32-bit integer, followed by its bytes.
        QByteArray size(4, '\0');
        qToBigEndian(qint32(bytes.size()), size.data());
        return size + bytes;
    };
    // The 8-byte name is followed by an 8-byte time tag whose value 1 means "immediately" in OSC.
    const QByteArray header("#bundle\0\0\0\0\0\0\0\0\1", 16);
    const QByteArray seekInf("/brivon/seek\0\0\0\0,I\0\0", 20);
    const QByteArray seek4("/brivon/seek\0\0\0\0,i\0\0\0\0\0\4", 24);
    const QByteArray master("/brivon/master\0\0,i\0\0\0\0\0\0", 24);
    sendBytes(header + element(header + element(seekInf) + element(seek4)) + element(master));
    // Three markers from before, three messages out of the nested bundles, and this call's own
    // marker.
    EXPECT_EQ(server->messageCount(), 3 + 3 + 1);
    EXPECT_EQ(time(), 4s);
    EXPECT_EQ(container.read(masterProvider), 0.0);
    // The seek and the master that ran after the failing message do not clear its error.
    EXPECT_EQ(server->lastError(), (FailureSummary{FailureKind::OscValueInvalid, "/brivon/seek"}));
}

TEST_F(OscServerTest, PortInUseKeepsThePreviousPortAndStopKeepsTheCounters) {
    oscsend("/brivon/play");
    QUdpSocket taken;
    ASSERT_TRUE(taken.bind(QHostAddress::AnyIPv4, freeUdpPort()));
    // A failed start also ends the listening on the old port, yet port() still reports that one,
    // so the same number can be passed to start() again.
    server->start(taken.localPort());
    EXPECT_FALSE(server->isListening());
    EXPECT_EQ(server->port(), port);
    EXPECT_EQ(server->lastError(), (FailureSummary{FailureKind::PortUnavailable, QString::number(taken.localPort())}));
    // A start that succeeds clears the error of the failed one.
    server->start(port);
    EXPECT_TRUE(server->isListening());
    EXPECT_FALSE(server->lastError().has_value());
    server->stop();
    EXPECT_FALSE(server->isListening());
    // One message, the play sent at the beginning: neither the restarts nor the stop reset the
    // count or the last message.
    EXPECT_EQ(server->messageCount(), 1);
    EXPECT_EQ(server->lastMessage(), QStringLiteral("/brivon/play"));
    EXPECT_EQ(server->port(), port);
}

}  // namespace
}  // namespace brivon::testing
