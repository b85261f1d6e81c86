// The remote screen when the station closes its project, and without DNS-SD.
#include "SyncTestSupport.h"

#include "analytics/Analytics.h"
#include "stations/EditorPageFactory.h"
#include "stations/RemoteScreen.h"
#include "net/StationDiscovery.h"
#include "shell/Navigator.h"
#include "theme/BrivonTheme.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStackedWidget>

namespace brivon::testing {
namespace {

// Puts a station and a control in one process, each an engine with its own container, so they
// share nothing except the loopback connection. The control alone has pages; the station is driven
// through its providers.
class RemoteShowSync : public ::testing::Test {
protected:
    void SetUp() override {
        for (SyncEngine* engine : {&station, &control})
            engine->container().notifier(l10nProvider).setCurrent(lookupAppLocalizations("en"));
        station.openStation();
        buildBrivonTheme().applyTo(pages);
        pages.resize(1280, 800);
        // A blank page lies under the remote screen, so two pages is the count without an editor.
        pages.addWidget(new QWidget);
        pages.show();
        // Must come before RemoteScreen::open, whose page has to land in this stack to be found as
        // the current widget.
        control.container().read(navigatorKeyProvider)->attach(&pages);
        control.container().notifier(editorPageFactoryProvider).set([](state::Container&) -> QWidget* {
            return new QLabel(QStringLiteral("editor"));
        });
        RemoteScreen::open(control.container());
        screen = qobject_cast<RemoteScreen*>(pages.currentWidget());
        ASSERT_NE(screen, nullptr);
    }
    // Detached while the stack still exists; pages is destroyed later, with the fixture.
    void TearDown() override { control.container().read(navigatorKeyProvider)->detach(); }
    void saveScreenshot(const QString& name) {
        const QString folder = qEnvironmentVariable("BRIVON_SCREENSHOT_DIR");
        if (!folder.isEmpty()) pages.grab().save(folder + u'/' + name);
    }

    SyncEngine station;
    SyncEngine control;
    QStackedWidget pages;
    RemoteScreen* screen = nullptr;
};

TEST_F(RemoteShowSync, WhenTheStationClosesItsProjectTheControlIsBackOnTheRemoteScreen) {
    EXPECT_EQ(control.container().read(analyticsProvider)->area(), "remote");
    screen->findChild<QLineEdit*>(QStringLiteral("remoteCode"))->setText("1234");
    screen->findChild<QLineEdit*>(QStringLiteral("remoteManual"))
        ->setText(QStringLiteral("127.0.0.1:%1").arg(station.server()->port()));
    // Needs the address and the code set above; the session it starts brings up the editor label
    // as a new page over the screen.
    screen->connectManual();
    ASSERT_TRUE(runUntil([&] { return pages.currentWidget() != screen; }, std::chrono::seconds(60))) << "the editor opens";

    station.container().notifier(currentProjectProvider).close();
    ASSERT_TRUE(runUntil([&] { return pages.currentWidget() == screen; }, std::chrono::seconds(60)));
    // The blank page and the remote screen; an editor left behind would make three.
    EXPECT_EQ(pages.count(), 2) << "the editor page is gone";
    // Closing the project ends the session but not the connection, which is why the session and
    // the client's status are checked apart.
    EXPECT_FALSE(control.session().has_value());
    EXPECT_EQ(screen->notice(), "The Station closed its project.");
    EXPECT_EQ(control.client()->status(), ClientStatus::connected) << "still connected to the station";
    saveScreenshot("remote-station-closed.png");
}

// The tests reach no system bus, so DNS-SD is not there: the page says so instead of spinning.
TEST_F(RemoteShowSync, WithoutTheDnsSdServiceTheSearchSaysItIsNotAvailable) {
    // The condition the rest depends on: were a search service reachable, the text below would
    // rightly not appear.
    ASSERT_TRUE(control.container().read(stationDiscoveryProvider)->isUnavailable());
    bool said = false;
    for (const QLabel* label : screen->findChildren<QLabel*>())
        if (label->isVisibleTo(screen) &&
            label->text() == "Station search is not available: the avahi-daemon service is not running.")
            said = true;
    EXPECT_TRUE(said);
    // Spinners may exist as hidden widgets, so visibility is what counts, not their absence.
    for (const QProgressBar* spinner : screen->findChildren<QProgressBar*>()) EXPECT_FALSE(spinner->isVisibleTo(screen));
    saveScreenshot("remote-no-avahi.png");
}

}  // namespace
}  // namespace brivon::testing
