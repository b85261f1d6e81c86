/*
 * Follows an engine from run() to its destruction, with two small apps and a host end standing in
 * for the real ones. An entrypoint's factory gets the context with its messenger and surface, and
 * builds the app that the engine then owns. What the apps do is noted in one Trace of the fixture,
 * which stays readable after an engine and its app are gone. The tests cover choosing an
 * entrypoint, keeping engines apart, disposal, a factory that throws, and showing the app's
 * surface in a host view.
 */
#include "ChannelPrinting.h"
#include "TestSupport.h"

#include "uiengine/EngineView.h"
#include "uiengine/MessageChannel.h"
#include "uiengine/MethodChannel.h"
#include "uiengine/UiEngine.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace brivon::ui {
namespace {

using brivon::testing::drainEvents;
using brivon::testing::runUntil;

const QString outputChannel = QStringLiteral("app.brivon/output");
const QString displayChannel = QStringLiteral("app.brivon/display");

// What the test apps leave behind, seen from outside.
struct Trace {
    std::vector<QString> started;  // "engine name · entrypoint"
    std::vector<QString> disposed;
    std::vector<QString> received;  // "engine name: message"
};

// An output app in miniature: its own end of "app.brivon/output", "ready" sent once its handler
// is installed, every state kept, and "dispose" answered "disposed".
class OutputTestApp : public AppInstance {
public:
    OutputTestApp(const AppContext& context, Trace& trace)
        : name_(context.engineName), trace_(trace), channel_(outputChannel, context.messenger) {
        channel_.setMessageHandler([this](QString message, MessageResponder respond) {
            trace_.received.push_back(name_ + ": " + message);
            respond.reply(message == "dispose" ? QStringLiteral("disposed") : QString());
        });
        // Sent from inside run(), when the host may not have opened its end yet; the message has
        // to wait for the host's handler.
        channel_.send(QStringLiteral("ready"));
        trace_.started.push_back(name_ + " · " + context.entrypoint);
    }
    ~OutputTestApp() override {
        // Too late to be heard: the engine has closed its channels.
        channel_.send(QStringLiteral("bye"));
        trace_.disposed.push_back(name_);
    }

private:
    // channel_ is declared last, so it is built after the members its handler reads and destroyed
    // before them.
    QString name_;
    Trace& trace_;
    MessageChannel channel_;
};

// A main app in miniature: answers "whoami" on the display channel with its engine's name.
class MainTestApp : public AppInstance {
public:
    MainTestApp(const AppContext& context, Trace& trace)
        : trace_(trace), name_(context.engineName), channel_(displayChannel, context.messenger) {
        channel_.setMethodCallHandler([this](MethodCall call, MethodResponder respond) {
            if (call.method == "whoami")
                respond.success(name_);
            else
                respond.notImplemented();
        });
        trace_.started.push_back(name_ + " · " + context.entrypoint);
    }
    ~MainTestApp() override { trace_.disposed.push_back(name_); }

private:
    // Here too the channel comes last, because its handler answers with name_.
    Trace& trace_;
    QString name_;
    MethodChannel channel_;
};

class UiEngineTest : public ::testing::Test {
protected:
    Entrypoints entrypoints() {
        // The factories capture the fixture, so an engine made from this map must not outlive the
        // test. "headless" returns no app at all, which still counts as a successful start.
        return {
            {mainEntrypoint, [this](const AppContext& c) { return std::make_unique<MainTestApp>(c, trace); }},
            {outputEntrypoint, [this](const AppContext& c) { return std::make_unique<OutputTestApp>(c, trace); }},
            {"broken",
             [](const AppContext& c) -> std::unique_ptr<AppInstance> {
                 // Sends before throwing, so that a test can check that even a message already on
                 // its way from a failed app is not heard.
                 MessageChannel(outputChannel, c.messenger).send("ready");
                 throw std::runtime_error("[media] pasta de documentos indisponível");
             }},
            {"headless", [](const AppContext&) { return std::unique_ptr<AppInstance>(); }},
        };
    }

    // The host's end of an output engine's channel: takes every message and answers "", as the
    // output sink does.
    struct HostOutput {
        // The handler captures this, so a HostOutput has to stay where it was built for as long as
        // its channel is in use.
        explicit HostOutput(UiEngine& engine) : channel(outputChannel, engine.hostMessenger()) {
            channel.setMessageHandler([this](QString message, MessageResponder respond) {
                fromApp.push_back(message);
                respond.reply("");
            });
        }
        MessageChannel channel;
        std::vector<QString> fromApp;
    };

    // Belongs to the fixture, so it is still there when the engines local to a test are destroyed
    // and their apps note their disposal.
    Trace trace;
};

TEST_F(UiEngineTest, StartsAtTheNamedEntrypoint) {
    struct Case {
        QString entrypoint;
        bool starts;
        std::vector<QString> started;
    };
    // Names must match exactly: "Main" and "outputmain" fail on their case alone, and an empty
    // name does not fall back to a default. "headless" starts but leaves no trace, having no app
    // to write one.
    const Case cases[] = {
        {"main", true, {"brivon-e · main"}},
        {"outputMain", true, {"brivon-e · outputMain"}},
        {"headless", true, {}},
        {"Main", false, {}},
        {"", false, {}},
        {"outputmain", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entrypoint.toStdString());
        // The rows share the fixture, so the entries of the previous row have to be cleared.
        trace = {};
        UiEngine engine(QStringLiteral("brivon-e"), entrypoints());
        if (c.starts) {
            engine.run(c.entrypoint);
            EXPECT_EQ(engine.entrypoint(), c.entrypoint);
        } else {
            EXPECT_THROW(engine.run(c.entrypoint), UiEngineError);
            // Nothing ran: the engine can still start.
            engine.run(QStringLiteral("headless"));
        }
        EXPECT_TRUE(engine.isRunning());
        EXPECT_EQ(trace.started, c.started);
        // A second run() is refused even after "headless", so what counts is that the engine was
        // started, not that an app exists.
        EXPECT_THROW(engine.run(QStringLiteral("main")), UiEngineError) << "started twice";
    }
}

// The host opens its end of the output channel only after run(); the app's "ready" still
// arrives, before anything else, and the host's reply and states reach that engine's app only.
TEST_F(UiEngineTest, EnginesTalkOnlyToTheirOwnApp) {
    UiEngine first(QStringLiteral("brivon-output-out-1"), entrypoints());
    UiEngine second(QStringLiteral("brivon-output-out-2"), entrypoints());
    first.run(outputEntrypoint);
    second.run(outputEntrypoint);
    HostOutput firstHost(first);
    HostOutput secondHost(second);

    // Waits for both apps, so the traffic checked below starts after each "ready" has been
    // delivered.
    ASSERT_TRUE(runUntil([&] { return firstHost.fromApp.size() == 1 && secondHost.fromApp.size() == 1; }));
    EXPECT_EQ(firstHost.fromApp, std::vector<QString>{"ready"});

    std::optional<QString> reply;
    firstHost.channel.send(QStringLiteral(R"({"mode":"blackout"})"));
    // Messages keep their order, so once "dispose" is answered the state sent before it has been
    // handled as well. That is why waiting for this one reply is enough.
    firstHost.channel.send(QStringLiteral("dispose"), [&](std::optional<QString> r) { reply = r; });
    ASSERT_TRUE(runUntil([&] { return reply.has_value(); }));
    EXPECT_EQ(reply, QStringLiteral("disposed"));
    // Both apps write into the same list. The absence of a line for "brivon-output-out-2" shows
    // that the second app received nothing from the first host.
    EXPECT_EQ(trace.received, (std::vector<QString>{"brivon-output-out-1: {\"mode\":\"blackout\"}",
                                                    "brivon-output-out-1: dispose"}));

    // An output engine has no main app: nothing answers the display channel there.
    MethodChannel display(displayChannel, second.hostMessenger());
    EXPECT_THROW(brivon::testing::await(display.invokeMethod("whoami")), MethodNotImplemented);
    UiEngine main(QStringLiteral("brivon"), entrypoints());
    main.run(mainEntrypoint);
    // The temporary channel lives until the end of the full expression, hence until await has
    // returned the reply.
    EXPECT_EQ(brivon::testing::await(MethodChannel(displayChannel, main.hostMessenger()).invokeMethod("whoami")),
              ChannelValue("brivon"));
}

TEST_F(UiEngineTest, DisposalReleasesTheAppAndClosesItsChannels) {
    auto engine = std::make_unique<UiEngine>(QStringLiteral("brivon-output-out-1"), entrypoints());
    engine->run(outputEntrypoint);
    HostOutput host(*engine);
    // With "ready" out of the way, a further entry in fromApp could only be the "bye" that the
    // app's destructor sends.
    ASSERT_TRUE(runUntil([&] { return host.fromApp.size() == 1; }));

    engine.reset();
    // Checked before the event loop runs again: the app is destroyed within the engine's
    // destructor, not at some later time.
    EXPECT_EQ(trace.disposed, std::vector<QString>{"brivon-output-out-1"});
    drainEvents();
    EXPECT_EQ(host.fromApp, std::vector<QString>{"ready"}) << "heard the app after its engine closed";
    EXPECT_FALSE(host.channel.messenger().isConnected());
}

TEST_F(UiEngineTest, AnEntrypointThatThrowsLeavesTheEngineFailed) {
    UiEngine engine(QStringLiteral("brivon-output-out-3"), entrypoints());
    // Opened before run(), so a handler is in place that would receive the "ready" of the broken
    // app if the engine let it through.
    HostOutput host(engine);
    try {
        engine.run(QStringLiteral("broken"));
        ADD_FAILURE() << "no error";
    } catch (const UiEngineError& error) {
        // The engine throws its own error type but keeps the text of the original exception in it,
        // so the cause remains visible to the host.
        EXPECT_NE(std::string(error.what()).find("pasta de documentos indisponível"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(engine.isRunning());
    EXPECT_FALSE(engine.hostMessenger().isConnected());
    // Gives the "ready" sent before the throw its chance to be delivered; the engine must have
    // discarded it.
    drainEvents();
    EXPECT_TRUE(host.fromApp.empty()) << "a failed app was heard";
    // A failure inside an entrypoint is final, even for a valid name. An unknown name, in
    // contrast, leaves the engine ready to start, as StartsAtTheNamedEntrypoint shows.
    EXPECT_THROW(engine.run(outputEntrypoint), UiEngineError);
}

// The app puts its views on the engine's surface; the host's view shows them, and either may go
// first.
TEST_F(UiEngineTest, TheHostsViewShowsWhatTheAppPutOnItsSurface) {
    // No app object is needed here: the layout and the label are children of the surface and are
    // destroyed with it.
    Entrypoints labelled{{mainEntrypoint, [](const AppContext& context) {
                              auto* layout = new QVBoxLayout(context.surface);
                              layout->addWidget(new QLabel(QStringLiteral("Brivon"), context.surface));
                              return std::unique_ptr<AppInstance>();
                          }}};
    for (const bool viewGoesFirst : {true, false}) {
        SCOPED_TRACE(viewGoesFirst ? "view first" : "engine first");
        auto engine = std::make_unique<UiEngine>(QStringLiteral("brivon"), labelled);
        engine->run(mainEntrypoint);
        auto view = std::make_unique<EngineView>(*engine);
        view->resize(320, 200);
        view->show();
        // Finding the label from the view shows that the surface has become part of the view's
        // widget tree. QPointer turns null when the label is deleted, so it can be tested after
        // the engine is gone.
        const QPointer<QLabel> label = view->findChild<QLabel*>();
        ASSERT_TRUE(label);
        EXPECT_TRUE(label->isVisible());
        if (viewGoesFirst) {
            view.reset();
            EXPECT_TRUE(label) << "the surface went with the view";
            engine.reset();
        } else {
            // The engine takes its surface away while the view still exists, so the view's own
            // destruction must cope with having lost it.
            engine.reset();
            view.reset();
        }
        // In both orders the label must be gone by now, and neither order may delete the surface
        // twice.
        EXPECT_FALSE(label);
    }
}

}  // namespace
}  // namespace brivon::ui
