// Floods of OSC commands: the queue merges repeated values and keeps everything else in order,
// and the receiver runs commands for a few milliseconds per turn of the event loop.
#include "../editor/EditorTestSupport.h"

#include "OscTestSupport.h"
#include "TestSupport.h"

#include "osc/OscQueue.h"
#include "osc/OscServer.h"
#include "show/MasterNotifier.h"
#include "show/OutputModeNotifier.h"

#include <QUdpSocket>

#include <map>

namespace brivon::testing {
namespace {

using Kind = OscTarget::Kind;

// The queue tests put their whole text in the address and send no arguments, so text() gives back
// just the string pushed.
QString label(const OscMessage& message) {
    return message.text();
}

// Each case fills a fresh queue and compares what it hands back, in order. Merging depends on kind
// and key: a value replaces an earlier value of its key, unless an ordered command, or a single
// command of the same key, came between.
TEST(OscQueue, MergesValuesOfOneTargetBetweenOrderedCommandsAndKeepsTheRest) {
    struct Push {
        const char* text;
        Kind kind;
        const char* key;
    };
    struct Case {
        const char* what;
        std::vector<Push> pushes;
        std::vector<QString> queued;
    };
    // The three x pushes share one key and differ only in text, so the text left in the queue
    // shows which of them survived and in which place.
    const Push xa{"x a", Kind::value, "layer/1/x"}, xb{"x b", Kind::value, "layer/1/x"}, xc{"x c", Kind::value, "layer/1/x"};
    const Push y{"y", Kind::value, "layer/1/y"}, seek{"seek", Kind::ordered, ""}, toggle{"toggle", Kind::ordered, ""};
    const Push shown{"visible 1", Kind::value, "layer/1/visible"}, hidden{"visible 0", Kind::value, "layer/1/visible"};
    const Push flip{"visible", Kind::single, "layer/1/visible"}, blackout{"blackout", Kind::single, "mode"};
    const Push master1{"master 0.1", Kind::value, "master"}, master2{"master 0.2", Kind::value, "master"};
    // The fade carries the key of the master values though its kind differs. That shared key is
    // what makes it part them; with another key, the two masters would merge across it.
    const Push fade{"fade 0", Kind::single, "master"}, unknown{"unknown", Kind::ignored, ""};
    // Second case traced: "x a" queues, "seek" closes it to merging, "x b" queues anew after the
    // seek, and "x c" replaces "x b", which leaves "x a", "seek", "x c".
    const std::vector<Case> cases = {
        {"the last value stays, where the first was", {xa, y, xb, xc}, {"x c", "y"}},
        {"an ordered command parts them", {xa, seek, xb, xc}, {"x a", "seek", "x c"}},
        {"ordered commands are all kept", {toggle, toggle, seek, seek}, {"toggle", "toggle", "seek", "seek"}},
        {"a flip parts the values of its target", {shown, flip, hidden}, {"visible 1", "visible", "visible 0"}},
        {"flips never merge", {flip, flip, blackout, blackout}, {"visible", "visible", "blackout", "blackout"}},
        {"a flip of another target does not part them", {xa, flip, xb}, {"x b", "visible"}},
        {"a fade parts the master values", {master1, fade, master2}, {"master 0.1", "fade 0", "master 0.2"}},
        {"what changes nothing is not queued", {unknown, xa, unknown}, {"x a"}},
    };
    for (const Case& c : cases) {
        OscQueue queue;
        for (const Push& push : c.pushes)
            queue.push(OscMessage{.address = QString::fromUtf8(push.text), .args = {}},
                       OscTarget{push.kind, QString::fromUtf8(push.key)});
        std::vector<QString> queued;
        // The limit of 100 is above the length of every case, so one take has to empty the queue.
        for (const OscMessage& message : queue.take(100)) queued.push_back(label(message));
        EXPECT_EQ(queued, c.queued) << c.what;
        EXPECT_TRUE(queue.empty());
    }

    // A value already taken to run is not replaced: the next one queues anew.
    OscQueue queue;
    queue.push(OscMessage{.address = "x a", .args = {}}, {Kind::value, "layer/1/x"});
    queue.push(OscMessage{.address = "y", .args = {}}, {Kind::value, "layer/1/y"});
    // This takes "x a" and leaves "y". "x b" then finds no waiting value of its key and goes to
    // the back, while "y b" replaces "y" where it stands, so "y b" comes out first.
    EXPECT_EQ(queue.take(1).size(), 1u);
    queue.push(OscMessage{.address = "x b", .args = {}}, {Kind::value, "layer/1/x"});
    queue.push(OscMessage{.address = "y b", .args = {}}, {Kind::value, "layer/1/y"});
    std::vector<QString> rest;
    for (const OscMessage& message : queue.take(100)) rest.push_back(label(message));
    EXPECT_EQ(rest, (std::vector<QString>{"y b", "x b"}));
}

class OscFloodTest : public EditorFixture {
public:
    // The scene is loaded before the listeners subscribe, so that the load does not count as a
    // publication and the tests can check exact numbers. OSC layer 1 is the last mapping of the
    // list, "top".
    void SetUp() override {
        controller().load(Scene::defaultScene()->copyWith(
            {.mappings = std::vector<QuadMappingPtr>{colourLayer("bottom"), colourLayer("middle"), colourLayer("top")}}));
        server = std::make_shared<OscServer>(container, analytics);
        port = freeUdpPort();
        server->start(port);
        ASSERT_TRUE(server->isListening());
        subscriptions.push_back(container.listen(sceneProvider, [this](const ScenePtr&) { ++published["scene"]; }));
        subscriptions.push_back(container.listen(masterProvider, [this](double) { ++published["master"]; }));
        subscriptions.push_back(container.listen(outputModeProvider, [this](OutputMode) { ++published["mode"]; }));
    }

    // Sends the datagram and runs the loop until every command in it has run.
    void send(const QByteArray& datagram, int messages) {
        const int before = server->messageCount();
        QUdpSocket sender;
        sender.writeDatagram(datagram, QHostAddress::LocalHost, port);
        // Both conditions are needed: a message is counted when it is received, while its command
        // may still wait in the queue for a later turn.
        ASSERT_TRUE(runUntil([&] { return server->messageCount() == before + messages && server->pendingCommands() == 0; }));
    }

    std::shared_ptr<OscServer> server;
    quint16 port = 0;
    std::map<std::string, int> published;
    // Declared after the map, so destroyed before it: the listeners write to `published`.
    std::vector<state::Subscription> subscriptions;
};

TEST_F(OscFloodTest, AFaderFloodIsOneEditAndFlipsAndTransportAreNeverMerged) {
    std::vector<QByteArray> messages;
    // In OSC encoding each of these takes 32 bytes of the bundle: 4 for its size, 20 for the
    // padded address, 4 for the type tag and 4 for the float. 2000 of them make 64000 bytes, close
    // to the 65507 that a UDP datagram over IPv4 can carry, so the flood has little room to grow.
    for (int i = 1; i <= 2000; ++i) messages.push_back(message("/brivon/layer/1/x", float(i) / 2000.0f));
    for (int i = 0; i < 3; ++i) messages.push_back(message("/brivon/blackout"));
    for (int i = 0; i < 2; ++i) messages.push_back(message("//ravavo/mapping/1/visible"));
    messages.push_back(message("/brivon/master", 0.1f));
    messages.push_back(message("/brivon/seek", 1.0f));
    messages.push_back(message("/brivon/master", 0.2f));
    messages.push_back(message("/brivon/master", 0.3f));
    messages.push_back(message("/brivon/toggle"));
    messages.push_back(message("/brivon/toggle"));
    messages.push_back(message("/brivon/toggle"));
    messages.push_back(message("/brivon/seek", 2.0f));
    // An address outside the known prefixes is counted as a message but runs nothing: x must stay
    // at the fader's last value, 2000 / 2000 = 1.0, not 5.
    messages.push_back(message("/elsewhere/layer/1/x", 5.0f));
    send(bundle(messages), int(messages.size()));

    EXPECT_EQ(server->messageCount(), 2014) << "every message counts";
    EXPECT_DOUBLE_EQ(layer("top")->baseValue(AnimProp::contentX()), 1.0);
    EXPECT_EQ(published["scene"], 1 + 2) << "one edit for the fader, one for each flip of the layer";
    EXPECT_TRUE(layer("top")->visible);
    // Without an argument blackout flips the mode: blackout, normal, blackout. Merged flips would
    // publish fewer than three times.
    EXPECT_EQ(published["mode"], 3);
    EXPECT_EQ(container.read(outputModeProvider), OutputMode::blackout);
    EXPECT_EQ(published["master"], 2) << "0.1, then 0.3 after the seek";
    // The value travels as a 32-bit float, and widening 0.3f to double does not give the double
    // 0.3.
    EXPECT_DOUBLE_EQ(container.read(masterProvider), double(0.3f));
    EXPECT_TRUE(container.read(playbackProvider).playing) << "three toggles";
    EXPECT_EQ(container.read(playbackProvider).time, std::chrono::seconds(2)) << "the seeks in their order";
}

TEST_F(OscFloodTest, RunsCommandsUntilTheTurnsBudgetIsSpentAndLeavesTheRestForTheNext) {
    // Eleven targets: no two merge.
    std::vector<QByteArray> messages;
    // Three layers with three properties each make nine keys; master and blackout bring the
    // commands to eleven.
    for (const char* layerPart : {"1", "2", "3"})
        for (const char* property : {"x", "y", "scale"})
            messages.push_back(message(QByteArray("/brivon/layer/").append(layerPart).append('/').append(property), 0.5f));
    messages.push_back(message("/brivon/master", 0.5f));
    messages.push_back(message("/brivon/blackout", 1.0f));

    // Each command's publication notes the turn it ran in and takes 3 ms of the editor's clock.
    std::map<int, int> perTurn;
    // Publishing happens while the command runs, so moving the clock here charges the 3 ms to the
    // turn that is under way.
    const auto ran = [&] {
        ++perTurn[server->turns()];
        clock->jump(std::chrono::milliseconds(3));
    };
    std::vector<state::Subscription> heard;
    heard.push_back(container.listen(sceneProvider, [&](const ScenePtr&) { ran(); }));
    heard.push_back(container.listen(masterProvider, [&](double) { ran(); }));
    heard.push_back(container.listen(outputModeProvider, [&](OutputMode) { ran(); }));
    const int turnsBefore = server->turns();
    send(bundle(messages), int(messages.size()));

    // The expected counts hold for this budget alone. After two commands 6 ms are spent, so a
    // third still starts; at 9 ms the turn ends. Eleven commands thus run as 3, 3, 3 and 2.
    static_assert(OscServer::turnBudget == std::chrono::milliseconds(8));
    EXPECT_EQ(server->turns() - turnsBefore, 4) << "11 commands of 3 ms, a turn ends once 8 ms are spent";
    std::vector<int> counts;
    for (const auto& [turn, count] : perTurn) counts.push_back(count);
    EXPECT_EQ(counts, (std::vector<int>{3, 3, 3, 2}));
    EXPECT_EQ(published["scene"], 9);
    EXPECT_EQ(container.read(outputModeProvider), OutputMode::blackout);
}

TEST_F(OscFloodTest, StopDropsTheCommandsNotRunYet) {
    std::vector<QByteArray> messages;
    for (int i = 0; i < 30; ++i) messages.push_back(message("/brivon/toggle"));
    const int before = server->messageCount();
    QUdpSocket sender;
    sender.writeDatagram(bundle(messages), QHostAddress::LocalHost, port);
    // Waits for the count alone, unlike send(), so that stop() may find commands still queued.
    ASSERT_TRUE(runUntil([&] { return server->messageCount() == before + 30; }));
    server->stop();
    EXPECT_EQ(server->pendingCommands(), 0u);
    const int turns = server->turns();
    // Gives a turn scheduled before the stop its chance to run; without this the unchanged turn
    // count would prove nothing.
    drainEvents();
    EXPECT_EQ(server->turns(), turns);
    EXPECT_EQ(server->messageCount(), before + 30);
}

}  // namespace
}  // namespace brivon::testing
