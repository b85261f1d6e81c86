// Output windows on two monitors: MON-1 1920x1080 at 0,0 (primary) and MON-2 1280x720 at 1920,0.
#include "HostTestSupport.h"

#include "output/NativeOutputPreference.h"

#include "settings/PreferenceStore.h"

#include <QSettings>

namespace brivon::testing {
namespace {

using host::OutputWindow;

const QRect mon1(0, 0, 1920, 1080);

class OutputWindows : public HostTest {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::screens().size(), 2) << "needs the two-monitor Xvfb";
        ASSERT_EQ(QGuiApplication::screens()[1]->geometry(), mon2);
    }
    void setScene(const QString& id, const QString& json) { display("setScene", Map{{"outputId", id}, {"json", json}}); }
};

TEST_F(OutputWindows, TheFirstOutputCoversTheFirstExternalScreen) {
    LogCapture log;
    attach();

    OutputWindow* window = manager->window("out-1");
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isWindowed());
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window->frameGeometry(), mon2);
    EXPECT_EQ(window->screen()->name(), "MON-2");
    EXPECT_TRUE(log.lines().contains("[brivon] saída out-1 em MON-2: frame=QRect(1920,0 1280x720) visível=1 tela=MON-2"))
        << log.lines().join('\n').toStdString();
    EXPECT_EQ(apps.trace.outputsStarted, std::vector<QString>{"brivon-output-out-1 · outputMain"});

    // The state the app sends is drawn by the output's own app, over the whole screen.
    setScene("out-1", "#00ff00");
    EXPECT_TRUE(showsColour(mon2, QColor(0, 255, 0)));
    EXPECT_FALSE(showsColour(QRect(0, 0, 200, 200), QColor(0, 255, 0), std::chrono::milliseconds(0)));

    // Nothing reaches the app before "ready"; then the open output is announced once.
    EXPECT_TRUE(newDisplayCalls().empty());
    appReady();
    EXPECT_EQ(newDisplayCalls(), std::vector<ui::MethodCall>{connected("out-1", 1280, 720)});
    EXPECT_EQ(manager->mediaRoot(), "/media/root");
    // A further "ready" replays again; an empty media root keeps the one known.
    display("ready", Map{{"mediaRoot", ""}});
    EXPECT_EQ(newDisplayCalls(), std::vector<ui::MethodCall>{connected("out-1", 1280, 720)});
    EXPECT_EQ(manager->mediaRoot(), "/media/root");
}

TEST_F(OutputWindows, TheDisplayChannelAnswersEveryCall) {
    attach();
    const ui::ChannelValue::List screens{
        Map{{"id", "MON-1"}, {"name", "MON-1"}, {"width", 1920.0}, {"height", 1080.0}, {"scale", 1.0}, {"main", true}},
        Map{{"id", "MON-2"}, {"name", "MON-2"}, {"width", 1280.0}, {"height", 720.0}, {"scale", 1.0}, {"main", false}},
    };
    EXPECT_EQ(display("listDisplays"), ui::ChannelValue(screens));

    for (const char* method : {"setExternalEnabled", "setTextImage", "mediaReset", ""}) {
        SCOPED_TRACE(method);
        EXPECT_TRUE(callHost(apps.mainApp->display, method, Map{{"enabled", true}}).isNotImplemented());
    }

    appReady();
    newDisplayCalls();
    // Missing or ill-typed arguments are no error: a state without its text is dropped, and an
    // output without its id is "out-1".
    EXPECT_TRUE(display("setScene", Map{{"outputId", "out-1"}, {"json", 7}}).isNull());
    EXPECT_TRUE(display("setScene", ui::ChannelValue::List{"out-1", "#ff0000"}).isNull());
    EXPECT_TRUE(display("closeOutput", Map{{"outputId", "out-9"}}).isNull());
    EXPECT_TRUE(newDisplayCalls().empty()) << "closing an output that is not open told the app";
    const auto messages = apps.trace.outputMessages;
    EXPECT_TRUE(std::none_of(messages.begin(), messages.end(), [](const QString& m) { return m.contains("ff0000"); }));

    // Arguments that are not a map count as none: a windowed "out-1" replaces the one on MON-2.
    EXPECT_TRUE(display("openOutput", ui::ChannelValue("MON-2")).isNull());
    ASSERT_NE(manager->window("out-1"), nullptr);
    EXPECT_TRUE(manager->window("out-1")->isWindowed());
    EXPECT_EQ(newDisplayCalls(), (std::vector<ui::MethodCall>{disconnected("out-1"), connected("out-1", 960, 540)}));
    EXPECT_TRUE(display("closeOutput", Map{{"outputId", 1}}).isNull());
    EXPECT_EQ(manager->window("out-1"), nullptr);
    EXPECT_EQ(newDisplayCalls(), std::vector<ui::MethodCall>{disconnected("out-1")});
}

TEST_F(OutputWindows, WindowedOutputsStackAndGetTheirLastState) {
    LogCapture log;
    attach();
    appReady();
    newDisplayCalls();

    // A state for an output that is not open is kept and shown as soon as it opens.
    setScene("out-2", "#0000ff");
    EXPECT_TRUE(display("openOutput", Map{{"outputId", "out-2"}, {"displayId", "nowhere"}}).isNull());
    OutputWindow* window = manager->window("out-2");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isWindowed());
    EXPECT_EQ(window->windowTitle(), "Brivon · out-2");
    // One output (out-1, on MON-2) was open: the second place.
    EXPECT_EQ(window->geometry(), QRect(120, 80, 960, 540));
    EXPECT_TRUE(showsColour(window->geometry(), QColor(0, 0, 255)));
    EXPECT_TRUE(log.lines().contains("[brivon] saída out-2 em nowhere: frame=QRect(120,80 960x540) visível=1 tela=MON-1"))
        << log.lines().join('\n').toStdString();
    EXPECT_EQ(newDisplayCalls(), std::vector<ui::MethodCall>{connected("out-2", 960, 540)});
    // Sent when the output opened and again when its app said "ready".
    ASSERT_TRUE(runUntil([&] { return apps.trace.outputMessages.size() >= 2; }));
    EXPECT_EQ(apps.trace.outputMessages,
              (std::vector<QString>{"brivon-output-out-2: #0000ff", "brivon-output-out-2: #0000ff"}));

    // Any text from the output's app asks for the last state again and is answered "".
    std::optional<QString> reply;
    apps.outputApps.at("brivon-output-out-2")->say("hello", [&](std::optional<QString> r) { reply = r; });
    ASSERT_TRUE(runUntil([&] { return reply.has_value(); }));
    EXPECT_EQ(*reply, "");
    EXPECT_EQ(apps.trace.outputMessages.back(), "brivon-output-out-2: #0000ff");
    EXPECT_EQ(apps.trace.outputMessages.size(), 3u);

    // Opening it again closes the old window and engine first.
    EXPECT_TRUE(display("openOutput", Map{{"outputId", "out-2"}}).isNull());
    EXPECT_TRUE(log.lines().contains("[brivon] saída out-2 em janela: frame=QRect(120,80 960x540) visível=1 tela=MON-1"));
    EXPECT_EQ(newDisplayCalls(), (std::vector<ui::MethodCall>{disconnected("out-2"), connected("out-2", 960, 540)}));
    EXPECT_EQ(apps.trace.outputsDisposed, std::vector<QString>{"brivon-output-out-2"});

    EXPECT_TRUE(display("openOutput", Map{{"outputId", "out-3"}}).isNull());
    EXPECT_EQ(manager->window("out-3")->geometry(), QRect(160, 80, 960, 540));
}

TEST_F(OutputWindows, WindowsClosedOrResizedFromOutsideAreReported) {
    attach();
    appReady();
    display("openOutput", Map{{"outputId", "out-2"}});
    newDisplayCalls();

    OutputWindow* window = manager->window("out-2");
    window->resize(640, 360);
    ASSERT_TRUE(waitForDisplayCall("displayConnected"));
    EXPECT_EQ(newDisplayCalls(), std::vector<ui::MethodCall>{connected("out-2", 640, 360)});

    // A height that breaks 16:9 is put right.
    window->resize(800, 300);
    ASSERT_TRUE(runUntil([&] { return window->size() == QSize(800, 450); }));

    // The user's close button.
    window->close();
    drainEvents();
    EXPECT_EQ(manager->outputIds(), QStringList{"out-1"});
    const auto calls = newDisplayCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), disconnected("out-2"));
    EXPECT_EQ(apps.trace.outputsDisposed, std::vector<QString>{"brivon-output-out-2"});
}

TEST_F(OutputWindows, AnOutputWhoseAppDoesNotStartStaysClosed) {
    LogCapture log;
    apps.outputFails = true;
    attach();
    appReady();
    EXPECT_TRUE(manager->outputIds().isEmpty());
    EXPECT_TRUE(display("openOutput", Map{{"outputId", "out-2"}}).isNull());
    EXPECT_TRUE(manager->outputIds().isEmpty());
    EXPECT_TRUE(newDisplayCalls().empty());
    EXPECT_EQ(log.lines().count("[brivon] não foi possível iniciar a engine de saída"), 2);
}

TEST(NativeOutputPreference, IsOnUnlessStoredAsFalse) {
    struct Case {
        std::optional<QVariant> stored;
        bool native;
    };
    const Case cases[] = {
        {std::nullopt, true},      {QVariant(false), false},  {QVariant(true), true},
        {QVariant("false"), false}, {QVariant("no"), true},    {QVariant(0), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored->toString().toStdString() : "absent");
        {
            QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Brivon", "Brivon");
            const QString key = PreferenceStore::keyPrefix + "nativeOutput";
            if (c.stored)
                settings.setValue(key, *c.stored);
            else
                settings.remove(key);
        }
        // Read afresh each time.
        EXPECT_EQ(host::nativeOutputPreference(), c.native);
    }
}

}  // namespace
}  // namespace brivon::testing
