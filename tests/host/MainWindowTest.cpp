/*
 * Builds the host's main window around the recording main app and checks how it starts, how it
 * closes and what is left when the main app cannot start. Tests act from the app's side, sending
 * calls through channels on the engine's app messenger, and read the host's calls back from the
 * shared trace. Replies and closing go through the event loop, so results are awaited with
 * runUntil or drainEvents before they are checked. BRIVON_WINDOW has to be set before the window
 * is built.
 */
#include "HostTestSupport.h"

#include "MainWindow.h"

#include <QPointer>

namespace brivon::testing {
namespace {

class MainWindowTest : public ::testing::Test {
protected:
    // Closing the last window must not ask the application to quit, since the tests go on running
    // events afterwards. With native output off, the test apps draw the outputs, and the trace can
    // record their end.
    MainWindowTest() {
        QApplication::setQuitOnLastWindowClosed(false);
        setNativeOutput(false);
    }
    // The environment belongs to the whole process: a frame left set here would reach the next
    // test, and those expecting the default size would fail.
    ~MainWindowTest() override { qunsetenv("BRIVON_WINDOW"); }

    // The channel is a temporary, gone before the wait begins; the answer arrives through the
    // callback. A timeout fails the expectation and returns a failure reply, so callers can still
    // compare the result.
    ui::MethodReply call(const QString& channel, const QString& method) {
        std::optional<ui::MethodReply> reply;
        ui::MethodChannel(channel, window->engine().appMessenger())
            .invokeMethod(method, {}, [&](ui::MethodReply r) { reply = std::move(r); });
        EXPECT_TRUE(runUntil([&] { return reply.has_value(); }));
        return reply.value_or(ui::MethodReply::failure("test", "no reply"));
    }

    // Destroyed in reverse order: the window, then the outputs, then the apps. Output apps write
    // to the trace and the running map as they end, so both must outlive them.
    TestApps apps;
    host::OutputWindowManager outputs{apps.entrypoints()};
    std::unique_ptr<host::MainWindow> window;
};

TEST_F(MainWindowTest, StartsTheWholeHost) {
    // Width x height @ x,y: this becomes QRect(50, 40, 1000, 700).
    qputenv("BRIVON_WINDOW", "1000x700@50,40");
    window = std::make_unique<host::MainWindow>(apps.entrypoints(), outputs);
    window->show();
    EXPECT_EQ(window->frameGeometry(), QRect(50, 40, 1000, 700));
    // Moved meanwhile, the window goes back to the requested frame after a second. No window
    // manager here: the outer frame is the window itself.
    window->move(300, 300);
    EXPECT_TRUE(runUntil([&] { return window->frameGeometry() == QRect(50, 40, 1000, 700); }));

    EXPECT_TRUE(window->engine().isRunning());
    EXPECT_EQ(window->engine().entrypoint(), "main");
    EXPECT_EQ(window->windowTitle(), "Brivon");
    EXPECT_EQ(window->minimumSize(), QSize(900, 600));
    // The app's views are inside the window.
    ASSERT_NE(apps.mainApp->surface, nullptr);
    EXPECT_EQ(apps.mainApp->surface->window(), window.get());

    // Display, files and export answer; the channels of features still to come say not-implemented.
    EXPECT_TRUE(call("app.brivon/display", "listDisplays").value().isList());
    EXPECT_EQ(call("app.brivon/files", "anything"), ui::MethodReply::success());
    EXPECT_EQ(call("app.brivon/export", "start").error().code, "args");
    for (const char* channel : {"app.brivon/vision", "app.brivon/waveform", "app.brivon/audio", "app.brivon/thumbnail"}) {
        SCOPED_TRACE(channel);
        EXPECT_TRUE(call(channel, "start").isNotImplemented());
    }
    // The output manager is attached: "out-1" went to the external screen.
    EXPECT_EQ(outputs.outputIds(), QStringList{"out-1"});
}

TEST_F(MainWindowTest, ClosingItClosesEveryOutput) {
    window = std::make_unique<host::MainWindow>(apps.entrypoints(), outputs);
    window->show();
    EXPECT_EQ(window->size(), host::MainWindow::defaultSize);
    ui::MethodChannel& display = apps.mainApp->display;
    display.invokeMethod("ready", Map{{"mediaRoot", "/m"}}, {});
    display.invokeMethod("openOutput", Map{{"outputId", "out-2"}}, {});
    // "out-1" opens by itself, so two outputs mean that the request for "out-2" has been carried
    // out.
    ASSERT_TRUE(runUntil([&] { return outputs.outputIds().size() == 2; }));
    // The windows may be deleted once closed.
    std::vector<QPointer<QWidget>> windows{outputs.window("out-1"), outputs.window("out-2")};

    window->close();
    // The recording app sets no handler on the quit channel, so closing must also complete when
    // nothing there handles the flush.
    ASSERT_TRUE(runUntil([&] { return outputs.outputIds().isEmpty(); })) << "once the app has answered the flush";
    for (const QPointer<QWidget>& output : windows) EXPECT_TRUE(!output || !output->isVisible());
    drainEvents();
    EXPECT_EQ(apps.trace.outputsDisposed, (std::vector<QString>{"brivon-output-out-1", "brivon-output-out-2"}));
    const auto methods = apps.trace.displayMethods();
    EXPECT_EQ(std::count(methods.begin(), methods.end(), "displayDisconnected"), 2);
}

TEST_F(MainWindowTest, ClosingWaitsUntilTheAppHasWrittenWhatIsPending) {
    window = std::make_unique<host::MainWindow>(apps.entrypoints(), outputs);
    window->show();
    // Keeping the responder leaves the flush unanswered for as long as the test wants, which holds
    // the window open.
    std::optional<ui::MethodResponder> flushing;
    int asked = 0;
    ui::MethodChannel quit("app.brivon/quit", window->engine().appMessenger());
    quit.setMethodCallHandler([&](ui::MethodCall call, ui::MethodResponder respond) {
        EXPECT_EQ(call.method, "flush");
        ++asked;
        flushing = respond;
    });
    window->close();
    ASSERT_TRUE(runUntil([&] { return flushing.has_value(); }));
    window->close();  // a second click while the app writes asks nothing more
    drainEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(asked, 1);
    flushing->success();
    ASSERT_TRUE(runUntil([&] { return !window->isVisible(); }));
}

TEST_F(MainWindowTest, AMainAppThatDoesNotStartLeavesAnEmptyWindow) {
    auto entrypoints = apps.entrypoints();
    // Only this copy loses the main app; the output manager keeps its own set. No main app is
    // created, so apps.mainApp stays null here.
    entrypoints.erase(ui::mainEntrypoint);
    // Ignored without four numbers.
    qputenv("BRIVON_WINDOW", "1920x1080");
    window = std::make_unique<host::MainWindow>(entrypoints, outputs);
    window->show();
    EXPECT_FALSE(window->engine().isRunning());
    EXPECT_EQ(window->size(), host::MainWindow::defaultSize);
    EXPECT_EQ(window->windowTitle(), "Brivon");
}

}  // namespace
}  // namespace brivon::testing
