/*
 * Checks that a station and the controls paired with it keep the same scene, playhead, output mode
 * and master level. Most tests run two full engines over loopback, plus a raw peer that records
 * what the station sends to others and can send hand-written messages. An edit on a control goes
 * to the station, which applies it and passes it on; a station's own edit goes out to its
 * controls. Absence is tested either by a short wait or by a later message on the same ordered
 * connection, whose arrival shows that the earlier ones were handled. The final test covers the
 * OSC receiver's settings.
 */
#include "SyncTestSupport.h"

#include "LogCapture.h"

#include "model/SceneJsonWriter.h"
#include "osc/OscServer.h"
#include "settings/SettingsNotifier.h"

#include <QPointer>
#include <QTest>
#include <QUdpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

namespace brivon::testing {
namespace {

using namespace std::chrono_literals;

QuadMappingPtr colourQuad(const QString& id) {
    return QuadMapping::make({.id = id, .shape = Shape::quad(QuadMapping::defaultCorners()),
                              .paint = ColorPaint::make(0xFF00FF00), .outputId = "out-1"});
}

// A station of an older build for a control: it keeps whole milliseconds, so it echoes each seek
// it is sent as "time" alone, as an integer or, as one build did, a number with a fraction.
class OlderStation {
public:
    explicit OlderStation(bool echoesFractions) {
        // Port 0 lets the system choose a free port, which the test reads back with serverPort().
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QWebSocketServer::newConnection, [this, echoesFractions] {
            QWebSocket* socket = server.nextPendingConnection();
            // Owned by the server from here on, so the socket lives as long as the server and the
            // pointer captured below stays good.
            socket->setParent(&server);
            peer = socket;
            QObject::connect(socket, &QWebSocket::textMessageReceived, [this, socket, echoesFractions](const QString& text) {
                // Text that cannot be decoded becomes an empty object, which matches neither
                // branch below and is ignored.
                const Json message = NetMsg::decode(text).value_or(Json::object());
                const QString type = NetMsg::typeOf(message);
                // Any code is accepted. The scene with a project name is what gives the control a
                // session, and the playback message starts it still at 0.
                if (type == "hello") {
                    socket->sendTextMessage(NetMsg::encode("welcome", Json{{"name", "Palco"}, {"ver", 1}}));
                    socket->sendTextMessage(NetMsg::encode("scene", Json{{"scene", toJson(*Scene::defaultScene())}, {"project", "Show"}}));
                    socket->sendTextMessage(NetMsg::encode("playback", Json{{"time", 0}, {"playing", false}}));
                } else if (type == "transport") {
                    transports.push_back(message);
                    // Read as a double, since a control may send either form, and cut toward zero:
                    // 1100.9 becomes 1100.
                    const auto at = static_cast<qint64>(message["time"].get<double>());
                    // Json(double) keeps the value a floating-point number on the wire, 1100.0,
                    // though it is whole; the other form is the integer 1100.
                    const Json time = echoesFractions ? Json(double(at)) : Json(at);
                    socket->sendTextMessage(NetMsg::encode("playback", Json{{"time", time}, {"playing", false}}));
                }
            });
        });
    }
    // Needs a connected control: peer is null until one has come in.
    void say(const QString& type, const Json& fields) { peer->sendTextMessage(NetMsg::encode(type, fields)); }

    QWebSocketServer server{QStringLiteral("older"), QWebSocketServer::NonSecureMode};
    QPointer<QWebSocket> peer;
    // Every transport message received, in order, as the control sent it.
    std::vector<Json> transports;
};

class StationSyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        station.openStation();
        // Loaded before the control connects, so layers a and b are already in the first scene it
        // gets.
        station.editor().load(Scene::defaultScene()->copyWith({.mappings = std::vector{colourQuad("a"), colourQuad("b")}}));
        control.connectTo(station);
        ASSERT_TRUE(runUntil([&] { return control.session().has_value(); }));
        ASSERT_TRUE(watcher.open(station.server()->port()));
        // The watcher joins after the control, so the control's arrival adds nothing to its
        // messages.
        watcher.hello("1234");
        ASSERT_TRUE(watcher.waitForMessages(5)) << "welcome, scene, playback, mode, master";
        // Drops the five greeting messages; what a test finds later was caused by that test.
        watcher.received.clear();
    }

    // Messages of one type the watching peer received so far.
    std::vector<Json> watched(const char* type) {
        std::vector<Json> found;
        for (const Json& message : watcher.received)
            if (NetMsg::typeOf(message) == type) found.push_back(message);
        return found;
    }

    SyncEngine station;
    SyncEngine control;
    RawPeer watcher;
};

TEST_F(StationSyncTest, APairedControlOpensARemoteSessionOnTheStationsScene) {
    EXPECT_EQ(control.session(), (RemoteSession{.stationName = "Palco", .projectName = "Show"}));
    EXPECT_EQ(remoteSessionTitle(control.session()), QStringLiteral("Palco · Show"));
    // Counts the requests to open the editor: one for the session's start, and no more for later
    // scenes.
    EXPECT_EQ(control.container().read(remoteOpenRequestProvider), 1);
    EXPECT_EQ(layerIds(control.scene()), (std::vector<QString>{"a", "b"}));

    // A station's own edit reaches the control as a remote edit.
    station.editor().setOpacity("a", 0.25);
    // 0.25 is exact in binary, as are 0.5 and 0.75 further down, so plain equality is enough after
    // the trip through JSON.
    ASSERT_TRUE(runUntil([&] { return control.scene()->mappingById("a")->opacity == 0.25; }));
    EXPECT_EQ(control.container().read(remoteOpenRequestProvider), 1) << "still the same session";
}

TEST_F(StationSyncTest, ControlEditsAreCoalescedAppliedAndRelayedToOthersOnly) {
    control.editor().setOpacity("a", 0.5);
    control.editor().setVisible("b", false);
    // Waits for the second edit; as both travel in one message, the first must have arrived with
    // it.
    ASSERT_TRUE(runUntil([&] { return !station.scene()->mappingById("b")->visible; }));
    EXPECT_EQ(station.scene()->mappingById("a")->opacity, 0.5);
    ASSERT_TRUE(runUntil([&] { return !watched("scene").empty(); }));
    drainEvents();
    // A second scene message, if the edits were not merged, would come within this time.
    QTest::qWait(100);
    ASSERT_EQ(watched("scene").size(), 1u) << "two edits within 33 ms are one message";
    // A relayed edit carries the scene alone, without the project name that comes with a session's
    // first scene.
    EXPECT_FALSE(watched("scene")[0].contains("project"));

    // A scene from the other peer goes to the control but not back to its sender.
    Json scene = toJson(*station.scene()->updateMapping(station.scene()->mappingById("a")->copyWith({.opacity = 0.75})));
    // Cleared before sending, so any scene seen afterwards would be the watcher's own, sent back
    // to it.
    watcher.received.clear();
    watcher.send(Json{{"t", "scene"}, {"scene", scene}});
    ASSERT_TRUE(runUntil([&] { return control.scene()->mappingById("a")->opacity == 0.75; }));
    EXPECT_EQ(station.scene()->mappingById("a")->opacity, 0.75);
    QTest::qWait(100);
    EXPECT_TRUE(watched("scene").empty());
}

TEST_F(StationSyncTest, TransportModeAndMasterFollowBothWays) {
    control.playback().play();
    ASSERT_TRUE(runUntil([&] { return station.container().read(playbackProvider).playing; }));
    // The watcher pressed nothing: it hears of the control's play through the station.
    ASSERT_TRUE(runUntil([&] { return !watched("playback").empty(); }));
    EXPECT_TRUE(watched("playback").back()["playing"].get<bool>());
    control.playback().pause();
    ASSERT_TRUE(runUntil([&] { return !station.container().read(playbackProvider).playing; }));
    // The station's answers to play and pause must not start the control again.
    EXPECT_FALSE(control.container().read(playbackProvider).playing);

    control.container().notifier(outputModeProvider).set(OutputMode::blackout);
    ASSERT_TRUE(runUntil([&] { return station.container().read(outputModeProvider) == OutputMode::blackout; }));
    ASSERT_TRUE(runUntil([&] { return !watched("mode").empty(); }));
    EXPECT_EQ(watched("mode").back()["mode"], "blackout");

    // An unknown mode counts as normal. Both ends are in blackout at this point, so reaching
    // normal shows that the message was applied.
    watcher.send(Json{{"t", "mode"}, {"mode", "sparkles"}});
    ASSERT_TRUE(runUntil([&] { return station.container().read(outputModeProvider) == OutputMode::normal; }));
    ASSERT_TRUE(runUntil([&] { return control.container().read(outputModeProvider) == OutputMode::normal; }));

    station.container().notifier(masterProvider).set(0.3);
    ASSERT_TRUE(runUntil([&] { return control.container().read(masterProvider) == 0.3; }));
    // Values above 1 are limited to 1.0. The master stood at 0.3 before, so the 1.0 cannot be left
    // over from the start.
    watcher.send(Json{{"t", "master"}, {"value", 1.7}});
    ASSERT_TRUE(runUntil([&] { return control.container().read(masterProvider) == 1.0; }));
    EXPECT_EQ(station.container().read(masterProvider), 1.0);
}

// Still, both ends show the same frame: a move smaller than a running show's allowed drift, made
// on either end, reaches the other exactly.
TEST_F(StationSyncTest, SmallMovesWhilePausedAreFollowedExactlyBothWays) {
    const struct {
        const char* what;
        SyncEngine& moved;
        SyncEngine& following;
    } ends[] = {{"moved on the station", station, control}, {"moved on the control", control, station}};
    for (const auto& end : ends) {
        // Steps of 100, 33 and then 33 ms back, small enough that a running show could pass them
        // off as drift.
        for (const Duration at : {Duration(1000ms), Duration(1100ms), Duration(1133ms), Duration(1100ms)}) {
            end.moved.playback().seek(at);
            EXPECT_TRUE(runUntil([&] { return end.following.container().read(playbackProvider).time == at; }))
                << end.what << ": stayed at " << end.following.container().read(playbackProvider).time.count() << " µs";
        }
        // Back to 0, so the next end's first seek is again a real change and not the position left
        // by this one.
        end.moved.playback().seek(0ms);
        ASSERT_TRUE(runUntil([&] { return end.following.container().read(playbackProvider).time == 0us; }));
    }
}

// A drag on a paused control: the station's echoes of its earlier steps never pull it back, and
// both ends end on the drag's last frame, to the microsecond.
TEST_F(StationSyncTest, AStillDragOnTheControlIsNotPulledBackByItsEchoes) {
    std::vector<Duration> shown;
    // Records each change of the control's playhead, wherever it comes from. The subscription must
    // be kept in a variable, or the listening would end at once.
    const state::Subscription watching = control.container().listen(
        playbackProvider, [&](const PlaybackState&, const PlaybackState& next) { shown.push_back(next.time); });
    const Duration last = 1100ms + 333us;
    // Seeks at 1000, 1010 and so on up to 1100 ms, eleven steps, and then the end at 1100.333 ms.
    // No events are handled in between, so every echo arrives after the drag is over.
    for (Duration at = 1000ms; at < last; at += 10ms) control.playback().seek(at);
    control.playback().seek(last);
    // Forgets the drag's own steps; anything recorded from now on was caused by messages from the
    // station.
    shown.clear();
    ASSERT_TRUE(runUntil([&] {
        for (const Json& message : watched("playback"))
            if (NetMsg::playhead(message).value_or(NetMsg::Playhead{}).time == last) return true;
        return false;
    })) << "the station echoes the drag's end; it shows " << station.container().read(playbackProvider).time.count()
         << " µs, the control " << control.container().read(playbackProvider).time.count() << " µs";
    // A message sent after every echo, on the same connection.
    station.container().notifier(masterProvider).set(0.4);
    // The connection keeps its order, so once this value is here, every echo sent before it has
    // been handled too.
    ASSERT_TRUE(runUntil([&] { return control.container().read(masterProvider) == 0.4; }));
    EXPECT_EQ(station.container().read(playbackProvider).time, last);
    EXPECT_EQ(control.container().read(playbackProvider).time, last);
    // Echoes that change nothing record nothing, so an empty list passes as well.
    for (const Duration at : shown) EXPECT_EQ(at, last) << "the control was pulled back to " << at.count() << " µs";
}

// Still, both ends show the same picture: a clip that begins between two milliseconds (on a frame
// of 30 a second) shows at both ends when either stands on its first frame. "time" goes out as
// whole milliseconds, cut, with the microseconds beside it.
TEST_F(StationSyncTest, AStillPlayheadOnAClipStartBetweenTwoMillisecondsShowsTheClipAtBothEnds) {
    // Frame 31 at 30 a second: 31 / 30 s = 1.033333 s. Cut to 1033 ms the playhead would stand 333
    // µs before the clip, and the clip would not show.
    const Duration firstFrame = 1033333us;
    const ClipPtr clip = Clip::make({.id = "c", .start = firstFrame, .length = 1s, .paint = ColorPaint::make(0xFFFF0000)});
    station.editor().load(station.scene()->updateMapping(
        station.scene()->mappingById("a")->copyWith({.clips = std::vector<ClipPtr>{clip}})));
    // The clip has to be on the control before its scene is asked for it.
    ASSERT_TRUE(runUntil([&] { return !control.scene()->mappingById("a")->clips.empty(); }));
    const struct {
        const char* what;
        SyncEngine& moved;
        SyncEngine& following;
    } ends[] = {{"moved on the station", station, control}, {"moved on the control", control, station}};
    for (const auto& end : ends) {
        SCOPED_TRACE(end.what);
        // Without this, the message read below could be the one from the previous round.
        watcher.received.clear();
        end.moved.playback().seek(firstFrame);
        ASSERT_TRUE(runUntil([&] { return end.following.container().read(playbackProvider).time == firstFrame; }))
            << "stayed at " << end.following.container().read(playbackProvider).time.count() << " µs";
        const Duration shownAt = end.following.container().read(playbackProvider).time;
        EXPECT_NE(end.following.scene()->mappingById("a")->clipAt(shownAt), nullptr) << "the clip shows";
        ASSERT_TRUE(runUntil([&] { return !watched("playback").empty(); }));
        const Json sent = watched("playback").back();
        EXPECT_TRUE(sent["time"].is_number_integer()) << sent.dump();
        // 1033333 µs / 1000, cut rather than rounded; timeMicros keeps the rest.
        EXPECT_EQ(sent["time"], 1033);
        EXPECT_EQ(sent["timeMicros"], 1033333);

        end.moved.playback().seek(0ms);
        ASSERT_TRUE(runUntil([&] { return end.following.container().read(playbackProvider).time == 0us; }));
    }
}

// Controls of older builds send "time" alone, with a fraction or without; microseconds beside it
// that do not agree with it are not believed. The control that follows takes each exactly.
TEST_F(StationSyncTest, TheStationTakesTheTimesOfOlderControlsAndPassesThemOnExactly) {
    // The microseconds agree when cutting them to milliseconds gives "time": 1100333 gives 1100,
    // but 1200333 gives 1200 and is ignored. A "time" with a fraction is itself taken to the
    // microsecond, so 2000.5 becomes 2000500.
    const struct {
        const char* what;
        Json fields;
        Duration at;
    } cases[] = {
        {"a time with its fraction", Json{{"time", 1100.333}}, 1100333us},
        {"whole milliseconds", Json{{"time", 1100}}, 1100ms},
        {"whole milliseconds and the microseconds", Json{{"time", 1100}, {"timeMicros", 1100333}}, 1100333us},
        {"microseconds that disagree", Json{{"time", 1100}, {"timeMicros", 1200333}}, 1100ms},
        {"microseconds beside a fraction", Json{{"time", 2000.5}, {"timeMicros", 1100333}}, 2000500us},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json seek{{"t", "transport"}, {"action", "seek"}};
        seek.update(c.fields);
        watcher.send(seek);
        // Each case lands on another time than the one before it, so this wait cannot pass on a
        // leftover position; keep that when adding cases.
        ASSERT_TRUE(runUntil([&] { return station.container().read(playbackProvider).time == c.at; }))
            << "at " << station.container().read(playbackProvider).time.count() << " µs";
        EXPECT_TRUE(runUntil([&] { return control.container().read(playbackProvider).time == c.at; }))
            << "the control at " << control.container().read(playbackProvider).time.count() << " µs";
    }
}

// With a station of an older build, which echoes a still drag's seeks cut to whole milliseconds,
// the drag is not pulled back to its earlier steps and ends on the station's picture.
TEST(StationSyncWithOlderStations, AStillDragIsNotPulledBackByEchoesCutToWholeMilliseconds) {
    // Both echo forms must be treated alike; a fresh station and control are made for each.
    for (const bool fractions : {false, true}) {
        SCOPED_TRACE(fractions ? "echoes with a fraction" : "integer echoes");
        OlderStation older(fractions);
        SyncEngine control;
        await(control.client()->connect("1234", "127.0.0.1", "Mesa", older.server.serverPort(), PeerRole::control));
        ASSERT_TRUE(runUntil([&] { return control.session().has_value(); }));

        std::vector<Duration> shown;
        const state::Subscription watching = control.container().listen(
            playbackProvider, [&](const PlaybackState&, const PlaybackState& next) { shown.push_back(next.time); });
        const Duration last = 1100ms + 333us;
        // Every step carries the extra 333 µs, from 1000.333 to 1090.333 ms, so each echo differs
        // from the seek it answers: 1090.333 comes back as 1090.
        for (Duration at = 1000ms + 333us; at < last; at += 10ms) control.playback().seek(at);
        control.playback().seek(last);
        shown.clear();
        ASSERT_TRUE(runUntil([&] {
            // The older station echoes in the same handler that stores the message, so by the time
            // this holds, the last echo has been sent as well.
            return !older.transports.empty() && older.transports.back()["timeMicros"] == last.count();
        })) << "the drag's end reaches the station";
        // A message sent after every echo, on the same connection.
        older.say("master", Json{{"value", 0.4}});
        ASSERT_TRUE(runUntil([&] { return control.container().read(masterProvider) == 0.4; }));

        for (const Json& transport : older.transports) {
            EXPECT_TRUE(transport["time"].is_number_integer()) << transport.dump();
            // For the drag's end, 1100333 / 1000 = 1100. A station that reads only "time" thus
            // gets a whole number it understands.
            EXPECT_EQ(transport["time"].get<qint64>(), transport["timeMicros"].get<qint64>() / 1000) << transport.dump();
        }
        // The control gives up its 333 µs for the echo of its last seek, so both stand at the same
        // time.
        EXPECT_EQ(control.container().read(playbackProvider).time, 1100ms) << "the station's picture";
        for (const Duration at : shown) EXPECT_EQ(at, 1100ms) << "the control was pulled back to " << at.count() << " µs";
    }
}

TEST_F(StationSyncTest, AMessageThatFailsIsNeitherAppliedNorRelayed) {
    LogCapture logs;
    const ScenePtr before = station.scene();
    Json newer = toJson(*before);
    // A scene format version newer than this build reads, so loading it fails.
    newer["version"] = 99;
    watcher.send(Json{{"t", "scene"}, {"scene", newer}});
    // Sent as raw text because the value is too large for a double and could not be built as a
    // Json number.
    watcher.socket.sendTextMessage(R"({"t":"master","value":1e999})");
    // This one fits a double but is far beyond what a count of microseconds can hold.
    watcher.socket.sendTextMessage(R"({"t":"transport","action":"seek","time":1e300})");
    // A valid message after the three bad ones: its arrival at the control shows that they were
    // dealt with and that the connection survived them.
    watcher.send(Json{{"t", "mode"}, {"mode", "blackout"}});
    ASSERT_TRUE(runUntil([&] { return control.container().read(outputModeProvider) == OutputMode::blackout; }));
    EXPECT_EQ(station.scene(), before);
    EXPECT_EQ(station.container().read(masterProvider), 1.0);
    EXPECT_EQ(station.container().read(playbackProvider).time, 0us);
    EXPECT_EQ(layerIds(control.scene()), (std::vector<QString>{"a", "b"}));
    // The failure is logged once, naming the message type, and not repeated for each receiver.
    EXPECT_TRUE(logs.lines().filter("[station] mensagem \"scene\"").size() == 1) << logs.lines().join("\n").toStdString();
}

TEST_F(StationSyncTest, ClosedOrADroppedConnectionEndsTheSessionWithTheDefaultScene) {
    // Playing first, so the stop and the return to 0 checked below are real changes.
    control.playback().play();
    station.container().notifier(currentProjectProvider).close();
    ASSERT_TRUE(runUntil([&] { return !control.session().has_value(); }));
    EXPECT_TRUE(control.scene()->mappings.empty());
    // The control falls back to the default scene, which has no layers but still an output to
    // show.
    EXPECT_EQ(control.scene()->outputs.front()->id, "out-1");
    EXPECT_FALSE(control.container().read(playbackProvider).playing);
    EXPECT_EQ(control.container().read(playbackProvider).time, 0us);

    // Opened again: a new session; then the station stops and the connection drops.
    const ProjectPtr again = await(station.container().read(projectStoreProvider)->create("Second"));
    await(station.container().notifier(currentProjectProvider).open(again->id));
    ASSERT_TRUE(runUntil([&] { return control.session().has_value(); }));
    EXPECT_EQ(control.session()->projectName, "Second");
    // Here the connection itself goes, where before only the project closed; the session must end
    // the same way.
    station.server()->stop();
    ASSERT_TRUE(runUntil([&] { return !control.session().has_value(); }));
    EXPECT_TRUE(control.scene()->mappings.empty());
}

TEST(StationSyncHooks, TheOscReceiverFollowsTheSettings) {
    SyncEngine engine;
    QUdpSocket probe;
    // Binding to port 0 finds a free port number; closing the probe leaves that number for the
    // receiver.
    probe.bind(QHostAddress::LocalHost, 0);
    const int port = probe.localPort();
    probe.close();
    auto& settings = engine.container().notifier(settingsProvider);
    const auto osc = engine.container().read(oscServerProvider);
    settings.setOsc(true, port);
    EXPECT_TRUE(osc->isListening());
    EXPECT_EQ(osc->port(), port);
    // An empty first argument leaves the receiver switched on and changes the port alone. 65535 is
    // the highest port, so there the one below is used.
    settings.setOsc(std::nullopt, port + 1 > 65535 ? port - 1 : port + 1);
    EXPECT_TRUE(osc->isListening());
    EXPECT_NE(osc->port(), port) << "a new port restarts it";
    // Switched off with the port left as it was.
    settings.setOsc(false, std::nullopt);
    EXPECT_FALSE(osc->isListening());
}

}  // namespace
}  // namespace brivon::testing
