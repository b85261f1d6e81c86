/*
 * Exercises method calls between the two ends of an engine, from the sending of the arguments to
 * the reply, which arrives through a callback or a future. A handler on the opposite end gets the
 * call with a responder and may answer at once, later, by throwing or not at all. Delivery runs on
 * the event loop, so the tests send, then spin the loop with runUntil or await, and use
 * drainEvents before checking that something did not happen. The disposal tests destroy the engine
 * with calls still open.
 */
#include "ChannelPrinting.h"
#include "TestSupport.h"

#include "uiengine/MethodChannel.h"
#include "uiengine/UiEngine.h"

#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <vector>

namespace brivon::ui {
namespace {

using brivon::testing::drainEvents;
using brivon::testing::runUntil;
using List = ChannelValue::List;
using Map = ChannelValue::Map;

const QString channelName = QStringLiteral("app.brivon/display");

// Holds pointers to member functions instead of messengers, because the table is shared while the
// engine is built anew for each test.
struct Direction {
    const char* name;
    Messenger (UiEngine::*caller)() const;
    Messenger (UiEngine::*callee)() const;
};
const Direction directions[] = {
    {"host to app", &UiEngine::hostMessenger, &UiEngine::appMessenger},
    {"app to host", &UiEngine::appMessenger, &UiEngine::hostMessenger},
};

class MethodChannelTest : public ::testing::Test {
protected:
    // Calls and waits for the reply; fails the test when none comes.
    static MethodReply call(const MethodChannel& channel, const QString& method, const ChannelValue& arguments = {}) {
        std::optional<MethodReply> reply;
        channel.invokeMethod(method, arguments, [&](MethodReply r) { reply = std::move(r); });
        EXPECT_TRUE(runUntil([&] { return reply.has_value(); }));
        // If the wait fails, a failure reply stands in, so that the caller's comparison fails too
        // instead of reading an empty optional.
        return reply.value_or(MethodReply::failure("no reply"));
    }

    UiEngine engine{QStringLiteral("brivon-test"), {}};
};

TEST_F(MethodChannelTest, CallsRoundTripBothWays) {
    // Mixes scalars, bytes and nested containers with a null in one call. The byte string has an
    // explicit length of 3 because its last byte is zero.
    const ChannelValue arguments = Map{
        {"outputId", "out-1"}, {"width", 1920}, {"scale", 2.0}, {"main", true},
        {"thumb", QByteArray("\xff\xd8\x00", 3)}, {"quads", List{List{0.1, 0.2}, nullptr}}};
    // These cover the three outcomes of a call. A success without a value must stay distinct from
    // "not implemented", and a failure must keep its code, message and details.
    const MethodReply answers[] = {
        MethodReply::success(List{Map{{"id", "HDMI-1"}, {"main", false}}}),
        MethodReply::success(),
        MethodReply::failure("args", "[export] argumentos inválidos", Map{{"got", 3}}),
        MethodReply::notImplemented(),
    };
    for (const auto& direction : directions) {
        for (const auto& answer : answers) {
            SCOPED_TRACE(::testing::Message() << direction.name << ": " << ::testing::PrintToString(answer));
            // Both channels are rebuilt for each answer, so that no handler or received call
            // carries over to the next round.
            MethodChannel caller(channelName, (engine.*direction.caller)());
            MethodChannel callee(channelName, (engine.*direction.callee)());
            std::vector<MethodCall> received;
            callee.setMethodCallHandler([&](MethodCall call, MethodResponder respond) {
                received.push_back(call);
                respond.reply(answer);
            });

            EXPECT_EQ(call(caller, "setScene", arguments), answer);
            // Comparing the whole vector also shows that the handler ran exactly once.
            EXPECT_EQ(received, (std::vector<MethodCall>{{"setScene", arguments}}));
        }
    }
}

TEST_F(MethodChannelTest, AChannelWithoutHandlerAnswersNotImplemented) {
    using Channels = std::vector<std::unique_ptr<MethodChannel>>;
    // Builds a channel that would answer 1, so a call that reaches a handler it should not reach
    // shows up as a success instead of "not implemented".
    const auto answering = [](const QString& name, const Messenger& end) {
        auto channel = std::make_unique<MethodChannel>(name, end);
        channel->setMethodCallHandler([](MethodCall, MethodResponder respond) { respond.success(1); });
        return channel;
    };
    struct Case {
        const char* name;
        // Sets up the situation before the call and returns the channels that must stay alive
        // during it.
        std::function<Channels(const Messenger& callerEnd, const Messenger& calleeEnd)> prepare;
    };
    const Case cases[] = {
        {"never installed", [](const Messenger&, const Messenger&) { return Channels{}; }},
        {"removed with an empty handler",
         [&](const Messenger&, const Messenger& calleeEnd) {
             Channels kept;
             kept.push_back(answering(channelName, calleeEnd));
             // An empty handler uninstalls the earlier one although the channel itself lives on.
             kept.back()->setMethodCallHandler({});
             return kept;
         }},
        {"its channel destroyed",
         [&](const Messenger&, const Messenger& calleeEnd) {
             // The returned pointer is not kept, so the channel dies at the end of this statement,
             // and its handler must go with it.
             answering(channelName, calleeEnd);
             return Channels{};
         }},
        {"installed under another name",
         [&](const Messenger&, const Messenger& calleeEnd) {
             Channels kept;
             kept.push_back(answering(QStringLiteral("app.brivon/files"), calleeEnd));
             return kept;
         }},
        {"installed on the caller's own end",
         [&](const Messenger& callerEnd, const Messenger&) {
             Channels kept;
             // A call has to cross to the opposite end; it must not loop back to a handler
             // registered on the end it was sent from.
             kept.push_back(answering(channelName, callerEnd));
             return kept;
         }},
    };
    for (const auto& direction : directions) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << direction.name << ": " << c.name);
            const Messenger callerEnd = (engine.*direction.caller)();
            // Held until the end of the round: dropping these channels earlier would turn the
            // other cases into the "destroyed" one.
            const Channels kept = c.prepare(callerEnd, (engine.*direction.callee)());
            MethodChannel caller(channelName, callerEnd);
            EXPECT_EQ(call(caller, "setExternalEnabled", true), MethodReply::notImplemented());
        }
    }
}

TEST_F(MethodChannelTest, RepliesComeOnTheMainThreadAfterTheCallReturned) {
    MethodChannel caller(channelName, engine.appMessenger());
    MethodChannel callee(channelName, engine.hostMessenger());
    // Keeps a responder beyond the handler that received it, so the call stays open until the test
    // answers it.
    std::optional<MethodResponder> held;
    callee.setMethodCallHandler([&](MethodCall call, MethodResponder respond) {
        if (call.method == "now")
            respond.success("now");
        else
            held = respond;
    });

    std::vector<QString> replies;
    QThread* replyThread = nullptr;
    const auto record = [&](MethodReply reply) {
        replies.push_back(reply.value().asString().value_or("?"));
        replyThread = QThread::currentThread();
    };

    caller.invokeMethod("now", {}, record);
    // No event loop has run since the call, so a reply here could only have come from inside
    // invokeMethod. Callers can thus finish their own setup before their callback runs.
    EXPECT_TRUE(replies.empty()) << "answered inside invokeMethod";
    ASSERT_TRUE(runUntil([&] { return !replies.empty(); }));
    EXPECT_EQ(replyThread, QCoreApplication::instance()->thread());

    caller.invokeMethod("later", {}, record);
    ASSERT_TRUE(runUntil([&] { return held.has_value(); }));
    // The handler has returned by now, but its responder lives on in held. Draining shows that
    // returning alone does not answer the call.
    drainEvents();
    EXPECT_EQ(replies.size(), 1u) << "answered before the handler replied";
    QTimer::singleShot(20, [&] { held->success("later"); });
    ASSERT_TRUE(runUntil([&] { return replies.size() == 2; }));
    EXPECT_EQ(replies, (std::vector<QString>{"now", "later"}));
}

TEST_F(MethodChannelTest, CallsAndRepliesKeepTheirOrder) {
    MethodChannel caller(channelName, engine.hostMessenger());
    MethodChannel callee(channelName, engine.appMessenger());
    std::vector<std::int64_t> handled;
    callee.setMethodCallHandler([&](MethodCall call, MethodResponder respond) {
        handled.push_back(*call.arguments.asInt());
        respond.success(call.arguments);
    });
    std::vector<std::int64_t> replied;
    // All 50 calls are sent before the event loop is spun, so the order checked below comes from
    // the delivery and not from waiting between calls.
    for (int i = 0; i < 50; ++i)
        caller.invokeMethod("n", i, [&](MethodReply reply) { replied.push_back(*reply.value().asInt()); });
    ASSERT_TRUE(runUntil([&] { return replied.size() == 50; }));
    std::vector<std::int64_t> expected(50);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(handled, expected);
    EXPECT_EQ(replied, expected);
}

// The host opens its end of a channel right after starting an engine whose app has already
// sent its first message: that message must not be lost.
TEST_F(MethodChannelTest, AHandlerInstalledAfterTheSendStillGetsTheCall) {
    MethodChannel app(channelName, engine.appMessenger());
    std::optional<MethodReply> reply;
    app.invokeMethod("ready", Map{{"mediaRoot", "/media"}}, [&](MethodReply r) { reply = r; });

    // The event loop has not run since the send, so the call is still undelivered. Its handler is
    // looked up on delivery, not on sending, which is why it is found.
    MethodChannel host(channelName, engine.hostMessenger());
    std::optional<MethodCall> received;
    host.setMethodCallHandler([&](MethodCall call, MethodResponder respond) {
        received = call;
        respond.success();
    });
    ASSERT_TRUE(runUntil([&] { return reply.has_value(); }));
    EXPECT_EQ(*reply, MethodReply::success());
    EXPECT_EQ(received, (MethodCall{"ready", Map{{"mediaRoot", "/media"}}}));
}

TEST_F(MethodChannelTest, EachSideGetsItsOwnCopy) {
    MethodChannel caller(channelName, engine.appMessenger());
    MethodChannel callee(channelName, engine.hostMessenger());
    char callerBuffer[] = "scene-1";
    char calleeBuffer[] = "thumb-1";
    std::optional<MethodCall> received;
    callee.setMethodCallHandler([&](MethodCall call, MethodResponder respond) {
        received = call;
        // The reply has to be detached before success() returns, because the buffer it points into
        // is overwritten on the next line.
        respond.success(List{QByteArray::fromRawData(calleeBuffer, 7)});
        std::memcpy(calleeBuffer, "XXXXXXX", 7);
    });

    std::optional<MethodReply> reply;
    caller.invokeMethod("setScene", Map{{"json", QByteArray::fromRawData(callerBuffer, 7)}},
                        [&](MethodReply r) { reply = r; });
    // Overwritten before the event loop runs, thus before the call is delivered: the arguments
    // must have been copied inside invokeMethod. Without that copy the handler would see
    // "XXXXXXX".
    std::memcpy(callerBuffer, "XXXXXXX", 7);
    ASSERT_TRUE(runUntil([&] { return reply.has_value(); }));

    EXPECT_EQ(received->arguments, (Map{{"json", QByteArray("scene-1")}}));
    EXPECT_EQ(*reply, MethodReply::success(List{QByteArray("thumb-1")}));
}

TEST_F(MethodChannelTest, HowAHandlerEndsDecidesTheReply) {
    struct Case {
        const char* name;
        MethodChannel::Handler handler;
        MethodReply expected;
    };
    // MethodCallFailed passes its error on unchanged, and MethodNotImplemented becomes the
    // matching reply. Another standard exception gives the code "error" with what() as its
    // message. Once a handler has answered, a later throw or second answer changes nothing: the
    // first reply stands.
    const Case cases[] = {
        {"throws MethodCallFailed",
         [](MethodCall, MethodResponder) { throw MethodCallFailed(MethodError{"state", "sem sessão", 3}); },
         MethodReply::failure("state", "sem sessão", 3)},
        {"throws MethodNotImplemented",
         [](MethodCall call, MethodResponder) { throw MethodNotImplemented(channelName, call.method); },
         MethodReply::notImplemented()},
        {"throws another exception", [](MethodCall, MethodResponder) { throw std::runtime_error("falhou"); },
         MethodReply::failure("error", "falhou")},
        {"answers, then throws",
         [](MethodCall, MethodResponder respond) {
             respond.success(1);
             throw std::runtime_error("falhou");
         },
         MethodReply::success(1)},
        {"answers twice",
         [](MethodCall, MethodResponder respond) {
             respond.success(1);
             respond.error("late");
         },
         MethodReply::success(1)},
        {"lets go of the call unanswered", [](MethodCall, MethodResponder) {}, MethodReply::notImplemented()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MethodChannel caller(channelName, engine.appMessenger());
        MethodChannel callee(channelName, engine.hostMessenger());
        callee.setMethodCallHandler(c.handler);
        int replies = 0;
        std::optional<MethodReply> reply;
        caller.invokeMethod("m", {}, [&](MethodReply r) {
            ++replies;
            reply = r;
        });
        ASSERT_TRUE(runUntil([&] { return reply.has_value(); }));
        // The wait above ends at the first reply. Draining lets a second one arrive, so that the
        // count below would show it.
        drainEvents();
        EXPECT_EQ(*reply, c.expected);
        EXPECT_EQ(replies, 1);
    }
}

// Without a callback, invokeMethod returns a future that holds the plain value on success and
// throws on waiting otherwise: MethodCallFailed with the handler's error, or MethodNotImplemented.
TEST_F(MethodChannelTest, TheFutureFinishesWithTheValueOrFailsWithTheReply) {
    MethodChannel caller(channelName, engine.appMessenger());
    MethodChannel callee(channelName, engine.hostMessenger());
    callee.setMethodCallHandler([](MethodCall call, MethodResponder respond) {
        if (call.method == "listDisplays")
            respond.success(List{Map{{"id", "HDMI-1"}}});
        else if (call.method == "finish")
            respond.error("finish", "[export] gravação falhou", Map{{"frames", 12}});
        else
            respond.notImplemented();
    });

    EXPECT_EQ(brivon::testing::await(caller.invokeMethod("listDisplays")), (List{Map{{"id", "HDMI-1"}}}));
    try {
        brivon::testing::await(caller.invokeMethod("finish", Map{}));
        ADD_FAILURE() << "no error";
    } catch (const MethodCallFailed& failure) {
        EXPECT_EQ(failure.error(), (MethodError{"finish", "[export] gravação falhou", Map{{"frames", 12}}}));
    }
    EXPECT_THROW(brivon::testing::await(caller.invokeMethod("setTextImage")), MethodNotImplemented);
    // Nothing listens under this name, and waiting throws the same exception as for a handler that
    // declines the call.
    MethodChannel unanswered(QStringLiteral("app.brivon/vision"), engine.appMessenger());
    EXPECT_THROW(brivon::testing::await(unanswered.invokeMethod("detect")), MethodNotImplemented);
}

TEST(MethodChannelDisposalTest, CallsToADisposedEngineAreNeverAnswered) {
    auto engine = std::make_unique<UiEngine>(QStringLiteral("brivon-output-out-1"), Entrypoints{});
    MethodChannel host(channelName, engine->hostMessenger());
    MethodChannel app(channelName, engine->appMessenger());
    // Storing the responders keeps the calls open; if they were dropped, the calls would be
    // answered "not implemented" before the engine goes.
    std::vector<MethodResponder> held;
    app.setMethodCallHandler([&](MethodCall, MethodResponder respond) { held.push_back(respond); });

    // Two calls the app holds unanswered, and one still waiting for delivery.
    bool called = false;
    host.invokeMethod("held", {}, [&](MethodReply) { called = true; });
    // The same call again without a callback, so that both ways of receiving a reply have one open
    // when the engine is destroyed.
    QFuture<ChannelValue> heldFuture = host.invokeMethod("held");
    ASSERT_TRUE(runUntil([&] { return held.size() == 2; }));
    // The loop is not spun between this call and the reset, so the handler does not see it and
    // held stays at two.
    QFuture<ChannelValue> waiting = host.invokeMethod("waiting");
    engine.reset();

    // Responders may outlive the engine; answering through them is allowed and reaches nobody.
    // Clearing the list afterwards covers the other path, where letting go of a responder would
    // normally send "not implemented".
    for (const auto& respond : held) respond.success(1);
    held.clear();
    drainEvents();
    EXPECT_FALSE(called);
    // Open futures are cancelled rather than left pending, so code waiting on them is released.
    // The callback has no such signal: it is simply not called.
    EXPECT_TRUE(heldFuture.isCanceled());
    EXPECT_TRUE(waiting.isCanceled());

    // A channel that outlived its engine does nothing.
    EXPECT_FALSE(host.messenger().isConnected());
    // The future is cancelled already when invokeMethod returns, with no event loop needed.
    EXPECT_TRUE(host.invokeMethod("after").isCanceled());
    host.setMethodCallHandler([](MethodCall, MethodResponder) {});
}

TEST(MethodChannelDisposalTest, AHandlerMayDisposeItsOwnEngine) {
    auto engine = std::make_unique<UiEngine>(QStringLiteral("brivon-output-out-2"), Entrypoints{});
    MethodChannel host(channelName, engine->hostMessenger());
    MethodChannel app(channelName, engine->appMessenger());
    bool handled = false;
    host.setMethodCallHandler([&](MethodCall, MethodResponder respond) {
        // Destroys the engine while it is still delivering the call that runs this handler. The
        // captures and the responder are used after this line, so they have to stay valid until
        // the handler returns.
        engine.reset();
        respond.success();
        handled = true;
    });
    bool replied = false;
    app.invokeMethod("closeOutput", {}, [&](MethodReply) { replied = true; });
    ASSERT_TRUE(runUntil([&] { return handled; }));
    drainEvents();
    // The caller's end closed with the engine, so even the answer to the very call that closed it
    // is dropped.
    EXPECT_FALSE(replied);
}

}  // namespace
}  // namespace brivon::ui
