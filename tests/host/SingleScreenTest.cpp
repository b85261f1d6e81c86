// With the primary screen only (XVFB_MONITORS=1920x1080).
#include "HostTestSupport.h"

namespace brivon::testing {
namespace {

class SingleScreen : public HostTest {
protected:
    void SetUp() override { ASSERT_EQ(QGuiApplication::screens().size(), 1) << "needs a one-monitor Xvfb"; }
    // Runs even when a failed assertion ends the test early, so the variable one test sets does
    // not reach the next one in this process.
    void TearDown() override { qunsetenv("BRIVON_OUTPUT"); }
};

TEST_F(SingleScreen, ListsTheOnlyScreenAsMain) {
    attach();
    // With no second screen to cover, attaching opens no output by itself.
    EXPECT_TRUE(manager->outputIds().isEmpty());
    EXPECT_EQ(display("listDisplays"),
              ui::ChannelValue(ui::ChannelValue::List{Map{{"id", "MON-1"}, {"name", "MON-1"}, {"width", 1920.0},
                                                          {"height", 1080.0}, {"scale", 1.0}, {"main", true}}}));
}

TEST_F(SingleScreen, BrivonOutputOpensTheFirstOutputInAWindowASecondLater) {
    qputenv("BRIVON_OUTPUT", "1");
    attach();
    appReady();
    // The wait below would also pass for an output opened at once, so this check is what shows
    // that the opening comes later.
    EXPECT_TRUE(manager->outputIds().isEmpty());
    // Fatal on a timeout, because the window is dereferenced right after.
    ASSERT_TRUE(runUntil([&] { return manager->window("out-1") != nullptr; }));
    host::OutputWindow* window = manager->window("out-1");
    EXPECT_TRUE(window->isWindowed());
    EXPECT_EQ(window->windowTitle(), "Brivon · out-1");
    EXPECT_EQ(window->geometry(), QRect(80, 80, 960, 540));
    EXPECT_EQ(newDisplayCalls(), std::vector<ui::MethodCall>{connected("out-1", 960, 540)});

    display("setScene", Map{{"outputId", "out-1"}, {"json", "#ff00ff"}});
    EXPECT_TRUE(showsColour(window->geometry(), QColor(255, 0, 255)));
}

}  // namespace
}  // namespace brivon::testing
