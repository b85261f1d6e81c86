// Monitors added and removed while the host runs (xrandr on the test's own Xvfb).
#include "HostTestSupport.h"

#include <QProcess>

namespace brivon::testing {
namespace {

bool xrandr(const QStringList& arguments) {
    return QProcess::execute("xrandr", arguments) == 0;
}

class ScreenChanges : public HostTest {
protected:
    void SetUp() override { ASSERT_EQ(QGuiApplication::screens().size(), 2) << "needs the two-monitor Xvfb"; }
};

TEST_F(ScreenChanges, OutputsFollowTheScreens) {
    attach();
    appReady();
    display("openOutput", Map{{"outputId", "out-2"}});
    newDisplayCalls();

    // A new screen: the app hears of it; nothing else moves.
    ASSERT_TRUE(xrandr({"--setmonitor", "MON-3", "1280/338x720/190+3200+0", "none"}));
    ASSERT_TRUE(waitForDisplayCall("displaysChanged"));
    drainEvents();
    EXPECT_EQ(newDisplayCalls(), (std::vector<ui::MethodCall>{{"displaysChanged", {}}}));
    EXPECT_EQ(manager->window("out-1")->coveredScreen()->name(), "MON-2");

    // The screen of "out-1" goes: the app hears of it first, then "out-1" closes and opens again
    // on the free external screen. The windowed output stays.
    ASSERT_TRUE(xrandr({"--delmonitor", "MON-2"}));
    ASSERT_TRUE(runUntil([&] {
        const auto* window = manager->window("out-1");
        return window && window->coveredScreen() && window->coveredScreen()->name() == "MON-3";
    }));
    drainEvents();
    EXPECT_EQ(newDisplayCalls(), (std::vector<ui::MethodCall>{{"displaysChanged", {}}, disconnected("out-1"),
                                                              connected("out-1", 1280, 720)}));
    EXPECT_EQ(manager->window("out-1")->frameGeometry(), QRect(3200, 0, 1280, 720));
    EXPECT_EQ(manager->outputIds(), (QStringList{"out-1", "out-2"}));

    display("setScene", Map{{"outputId", "out-1"}, {"json", "#ffff00"}});
    EXPECT_TRUE(showsColour(QRect(3200, 0, 1280, 720), QColor(255, 255, 0)));

    // Back as it was, for the tests that follow.
    ASSERT_TRUE(xrandr({"--setmonitor", "MON-2", "1280/338x720/190+1920+0", "none"}));
    ASSERT_TRUE(xrandr({"--delmonitor", "MON-3"}));
    ASSERT_TRUE(runUntil([&] { return QGuiApplication::screens().size() == 2; }));
}

}  // namespace
}  // namespace brivon::testing
