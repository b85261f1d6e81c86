// The remote screen when the station closes its project, and without DNS-SD.
#include "RemoteScreenFixture.h"

#include "analytics/Analytics.h"
#include "net/StationDiscovery.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

namespace brivon::testing {
namespace {

class RemoteShowSync : public RemoteScreenFixture {};

TEST_F(RemoteShowSync, WhenTheStationClosesItsProjectTheControlIsBackOnTheRemoteScreen) {
    EXPECT_EQ(control.container().read(analyticsProvider)->area(), "remote");
    screen->findChild<QLineEdit*>(QStringLiteral("remoteCode"))->setText("1234");
    screen->findChild<QLineEdit*>(QStringLiteral("remoteManual"))
        ->setText(QStringLiteral("127.0.0.1:%1").arg(station.server()->port()));
    screen->connectManual();
    ASSERT_TRUE(runUntil([&] { return pages.currentWidget() != screen; }, std::chrono::seconds(60))) << "the editor opens";

    station.container().notifier(currentProjectProvider).close();
    ASSERT_TRUE(runUntil([&] { return pages.currentWidget() == screen; }, std::chrono::seconds(60)));
    EXPECT_EQ(pages.count(), 2) << "the editor page is gone";
    EXPECT_FALSE(control.session().has_value());
    EXPECT_EQ(screen->notice(), "The Station closed its project.");
    EXPECT_EQ(control.client()->status(), ClientStatus::connected) << "still connected to the station";
    saveScreenshot("remote-station-closed.png");
}

// The tests reach no system bus, so DNS-SD is not there: the page says so instead of spinning.
TEST_F(RemoteShowSync, WithoutTheDnsSdServiceTheSearchSaysItIsNotAvailable) {
    ASSERT_TRUE(control.container().read(stationDiscoveryProvider)->isUnavailable());
    bool said = false;
    for (const QLabel* label : screen->findChildren<QLabel*>())
        if (label->isVisibleTo(screen) &&
            label->text() == "Station search is not available: the avahi-daemon service is not running.")
            said = true;
    EXPECT_TRUE(said);
    for (const QProgressBar* spinner : screen->findChildren<QProgressBar*>()) EXPECT_FALSE(spinner->isVisibleTo(screen));
    saveScreenshot("remote-no-avahi.png");
}

}  // namespace
}  // namespace brivon::testing
