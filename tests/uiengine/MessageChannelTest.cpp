/*
 * Exercises text messages between the two ends of one engine: a channel on the host's messenger
 * and a channel of the same name on the app's messenger form a pair. A message goes to the handler
 * on the opposite end, whose responder brings back a text, or nothing when it is dropped unused.
 * Replies need the event loop, so the tests send first and then spin it with runUntil. The last
 * test puts a method channel opposite a text channel to show that a shared name does not join the
 * two kinds.
 */
#include "ChannelPrinting.h"
#include "TestSupport.h"

#include "uiengine/MessageChannel.h"
#include "uiengine/MethodChannel.h"
#include "uiengine/UiEngine.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace brivon::ui {
namespace {

using brivon::testing::drainEvents;
using brivon::testing::runUntil;

const QString outputChannelName = QStringLiteral("app.brivon/output");

// The engine has no entrypoints and is not run here: its two messengers carry messages without an
// app.
class MessageChannelTest : public ::testing::Test {
protected:
    // Sends a message and spins the event loop until the callback has run. The separate done flag
    // is needed because std::nullopt is itself a result, meaning that nobody answered, and so
    // cannot also mean "still waiting".
    static std::optional<QString> send(const MessageChannel& channel, const QString& message) {
        bool done = false;
        std::optional<QString> reply;
        channel.send(message, [&](std::optional<QString> r) {
            reply = std::move(r);
            done = true;
        });
        EXPECT_TRUE(runUntil([&] { return done; }));
        return reply;
    }

    UiEngine engine{QStringLiteral("brivon-output-out-1"), {}};
};

TEST_F(MessageChannelTest, TextsRoundTripBothWays) {
    struct Direction {
        const char* name;
        Messenger from;
        Messenger to;
    };
    const Direction directions[] = {
        {"host to app", engine.hostMessenger(), engine.appMessenger()},
        {"app to host", engine.appMessenger(), engine.hostMessenger()},
    };
    // The empty text must arrive as a text and be answered with one, distinct from getting no
    // reply; the last message carries a letter outside ASCII.
    const QString messages[] = {QStringLiteral("ready"), QString(),
                                QStringLiteral(R"({"scene":{"outputs":[{"name":"Saída 1"}]},"mode":"normal"})")};
    for (const auto& direction : directions) {
        MessageChannel sender(outputChannelName, direction.from);
        MessageChannel receiver(outputChannelName, direction.to);
        std::vector<QString> received;
        receiver.setMessageHandler([&](QString message, MessageResponder respond) {
            received.push_back(message);
            respond.reply(message.isEmpty() ? QString() : QStringLiteral("got ") + message.left(5));
        });
        for (const auto& message : messages) {
            SCOPED_TRACE(::testing::Message() << direction.name << ": " << message.toStdString());
            // "ready" comes back as "got ready", and the JSON text as "got " followed by its first
            // five characters, {"sce.
            EXPECT_EQ(send(sender, message), message.isEmpty() ? QString() : QStringLiteral("got ") + message.left(5));
            EXPECT_EQ(received.back(), message);
        }
    }
}

TEST_F(MessageChannelTest, WithoutAnAnswerTheSenderGetsNoReply) {
    MessageChannel host(outputChannelName, engine.hostMessenger());
    MessageChannel app(outputChannelName, engine.appMessenger());
    EXPECT_EQ(send(host, "dispose"), std::nullopt) << "no handler";

    // The responder is destroyed when the handler returns, and that alone must release the sender
    // with std::nullopt, just as if no handler were there.
    app.setMessageHandler([](QString, MessageResponder) {});
    EXPECT_EQ(send(host, "dispose"), std::nullopt) << "handler let go of the message";
}

// The output app answers "dispose" only once its players are released.
TEST_F(MessageChannelTest, AHandlerMayAnswerLater) {
    MessageChannel host(outputChannelName, engine.hostMessenger());
    MessageChannel app(outputChannelName, engine.appMessenger());
    app.setMessageHandler([](QString message, MessageResponder respond) {
        // The timer's lambda holds a copy of the responder, which keeps the message open after the
        // handler has returned.
        if (message == "dispose")
            QTimer::singleShot(30, [respond] { respond.reply("disposed"); });
        else
            respond.reply("");
    });

    std::vector<QString> replies;
    host.send("dispose", [&](std::optional<QString> reply) { replies.push_back(reply.value_or("none")); });
    host.send("{}", [&](std::optional<QString> reply) { replies.push_back(reply.value_or("none")); });
    ASSERT_TRUE(runUntil([&] { return replies.size() == 2; }));
    // The second message overtakes the first, since it is answered at once while "dispose" waits
    // 30 ms: an open message does not hold up later ones. An unanswered message would show here as
    // "none", not as "".
    EXPECT_EQ(replies, (std::vector<QString>{"", "disposed"}));

    // Sent without waiting: the handler still gets it, and its answer goes nowhere.
    bool handled = false;
    app.setMessageHandler([&](QString, MessageResponder respond) {
        handled = true;
        respond.reply("");
    });
    host.send("state");
    EXPECT_TRUE(runUntil([&] { return handled; }));
}

TEST_F(MessageChannelTest, AMethodChannelAndAMessageChannelOfOneNameDoNotMix) {
    MessageChannel texts(outputChannelName, engine.hostMessenger());
    MethodChannel methods(outputChannelName, engine.appMessenger());
    bool methodHandled = false;
    methods.setMethodCallHandler([&](MethodCall, MethodResponder respond) {
        methodHandled = true;
        respond.success();
    });
    // The other end has a handler under this name, but for method calls, so the text counts as
    // unanswered.
    EXPECT_EQ(send(texts, "ready"), std::nullopt);
    EXPECT_FALSE(methodHandled);

    bool textHandled = false;
    texts.setMessageHandler([&](QString, MessageResponder respond) {
        textHandled = true;
        respond.reply("");
    });
    std::optional<MethodReply> reply;
    methods.invokeMethod("ready", {}, [&](MethodReply r) { reply = r; });
    ASSERT_TRUE(runUntil([&] { return reply.has_value(); }));
    // Gives a stray delivery the chance to arrive before the flag is checked.
    drainEvents();
    EXPECT_FALSE(textHandled);
    EXPECT_TRUE(reply->isNotImplemented());
}

}  // namespace
}  // namespace brivon::ui
