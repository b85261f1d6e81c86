/*
 * Checks a control's remote screen against a station on loopback, from typing an address to the
 * editor opening and the connection closing. The first test needs no screen and covers how
 * discovered and remembered stations merge into rows. The others use the fixture's two engines and
 * look at the screen's child widgets by object name, while codes live in the control's store of
 * known stations. Network results arrive through the event loop, so they are waited for; refusals
 * made by the screen itself can be checked at once.
 */
#include "RemoteScreenFixture.h"

#include "net/KnownStations.h"
#include "stations/RemoteStationRows.h"
#include "render/OutputView.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace brivon::testing {
namespace {

TEST(RemoteStationRows, DiscoveredFirstThenRememberedOnesNotFoundAsOffline) {
    const std::vector<FoundStation> discovered = {{.name = "Palco", .host = "10.0.0.2", .port = 47100},
                                                  {.name = "Lobby", .host = "10.0.0.3", .port = 47100}};
    const std::vector<KnownStation> known = {{.name = "Renamed", .host = "10.0.0.2", .port = 47100, .code = "1111"},
                                             {.name = "Lobby", .host = "10.0.0.9", .port = 47000, .code = "2222"},
                                             {.name = "Teatro", .host = "10.0.0.4", .port = 47100, .code = "3333"}};
    // "Renamed" shares its host and port with the found Palco, and the remembered Lobby shares
    // only its name with the found one; neither gets a row of its own. Teatro matches on neither,
    // so it is the third row, offline.
    const auto rows = remoteStationRows(discovered, known);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].station.name, "Palco");
    EXPECT_FALSE(rows[0].offline);
    EXPECT_EQ(rows[1].station.name, "Lobby");
    EXPECT_FALSE(rows[1].offline);
    EXPECT_EQ(rows[2].station.id(), "10.0.0.4:47100");
    EXPECT_TRUE(rows[2].offline);
    EXPECT_EQ(remoteStationRows({}, known).size(), 3u) << "all offline when nothing is discovered";
}

class RemoteScreenTest : public RemoteScreenFixture {
protected:
    template <class W>
    W* child(const char* name) {
        // Null when no child of that type has the name, so a renamed widget shows up as a crash in
        // the test.
        return screen->findChild<W*>(QString::fromLatin1(name));
    }
    void typeAddress(const QString& address) { child<QLineEdit>("remoteManual")->setText(address); }
    QString address() { return QStringLiteral("127.0.0.1:%1").arg(station.server()->port()); }
};

TEST_F(RemoteScreenTest, ConnectsRemembersOpensTheEditorAndReconnectsWithTheRememberedCode) {
    saveScreenshot("remote-screen-disconnected.png");
    typeAddress("127.0.0.1");
    // An address without a port is turned down with the format hint.
    screen->connectManual();
    EXPECT_EQ(screen->notice(), "IP:port (e.g. 192.168.0.10:47000)");
    typeAddress(address());
    screen->connectManual();
    EXPECT_EQ(screen->notice(), "Wrong code.") << "no code typed and none remembered";
    // The notice came from the screen itself: nothing was dialled.
    EXPECT_EQ(control.client()->status(), ClientStatus::disconnected);

    // This time a code is typed, so the answer comes from the station and reaches the label later.
    child<QLineEdit>("remoteCode")->setText("9999");
    screen->connectManual();
    ASSERT_TRUE(runUntil([&] { return control.client()->lastError().has_value(); }));
    ASSERT_TRUE(runUntil([&] { return child<QLabel>("remoteError")->text() == "Wrong code."; }));

    child<QLineEdit>("remoteCode")->setText("1234");
    screen->connectManual();
    ASSERT_TRUE(runUntil([&] { return control.session().has_value(); }));
    EXPECT_EQ(editorsOpened, 1) << "the editor opens on the session's first scene";
    // The store is written separately from the session's start, so its entry is waited for.
    ASSERT_TRUE(runUntil([&] { return !control.container().read(knownStationsProvider)->all().empty(); }));
    EXPECT_EQ(control.container().read(knownStationsProvider)->all().front().code, "1234");
    EXPECT_EQ(child<QLabel>("remoteConnectedTitle")->text(), "Connected to Palco");
    EXPECT_EQ(child<QPushButton>("remoteEdit")->text(), "Edit \"Show\" on the Station");
    EXPECT_TRUE(child<QPushButton>("remoteEdit")->isVisibleTo(screen));

    // The station's output state shows in the preview once the station sends one.
    station.server()->sendState("out-1", stateText(OutputMode::testPattern));
    ASSERT_TRUE(runUntil([&] { return !child<QLabel>("remoteNoPreview")->isVisibleTo(screen); }));
    // The editor page covers the remote screen, which is brought back to the front for the
    // picture.
    pages.setCurrentWidget(screen);
    QTest::qWait(100);
    saveScreenshot("remote-screen-connected.png");

    child<QPushButton>("remoteDisconnect")->click();
    ASSERT_TRUE(runUntil([&] { return control.client()->status() == ClientStatus::disconnected; }));
    EXPECT_FALSE(control.session().has_value());
    // The address stays typed while the code is emptied, so the connection below can succeed only
    // with the stored code.
    child<QLineEdit>("remoteCode")->clear();
    screen->connectManual();
    ASSERT_TRUE(runUntil([&] { return control.client()->status() == ClientStatus::connected; }))
        << "the remembered code is used";
}

TEST_F(RemoteScreenTest, ARememberedCodeGoesToNoOtherHostAnnouncingTheStationsId) {
    const FoundStation palco{.name = "Palco", .host = "127.0.0.1", .port = station.server()->port(), .stationId = "id-palco"};
    await(control.container().read(knownStationsProvider)->remember(palco, "1234"));
    QTcpServer impostor;
    // A second loopback address plays another host on the same machine; port 0 lets the system
    // pick a free one.
    ASSERT_TRUE(impostor.listen(QHostAddress("127.0.0.2"), 0));
    int dialled = 0;
    QObject::connect(&impostor, &QTcpServer::newConnection, [&] {
        // One signal may stand for several waiting connections, so the queue is emptied to count
        // each dial.
        while (impostor.hasPendingConnections()) {
            impostor.nextPendingConnection()->abort();
            ++dialled;
        }
    });

    screen->connectTo({.name = "Palco", .host = "127.0.0.2", .port = impostor.serverPort(), .stationId = "id-palco"});
    EXPECT_EQ(screen->notice(), "Wrong code.") << "asked for a code of its own";
    // Leaves time for a connection attempt to show itself before the count is read.
    QTest::qWait(100);
    EXPECT_EQ(dialled, 0);

    screen->connectTo(palco);
    ASSERT_TRUE(runUntil([&] { return control.client()->status() == ClientStatus::connected; }))
        << "the remembered host still gets its code";
}

// The rows are rebuilt as stations come and go: a remembered station's menu, open meanwhile,
// stays open and still forgets it.
TEST_F(RemoteScreenTest, AStationsMenuOutlivesTheRowsRebuiltUnderIt) {
    const std::shared_ptr<KnownStations> known = control.container().read(knownStationsProvider);
    const FoundStation palco{.name = "Palco", .host = "127.0.0.1", .port = station.server()->port(), .stationId = "id-palco"};
    await(known->remember(palco, "1234"));
    pages.setCurrentWidget(screen);
    // Becomes null when the row is deleted, which is how the test notices the rebuild.
    QPointer<QWidget> row;
    ASSERT_TRUE(runUntil([&] {
        // Picks the visible row with a context menu, the remembered station's.
        for (QWidget* widget : screen->findChildren<QWidget*>(QStringLiteral("remoteStationRow")))
            if (widget->contextMenuPolicy() == Qt::CustomContextMenu && widget->isVisible()) row = widget;
        return !row.isNull();
    }));

    bool answered = false;
    // Queued before the menu is requested, so it still runs if opening the menu blocks in an event
    // loop of its own.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(runUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
        const QPointer<QMenu> menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Remembering another station is what makes the screen rebuild its rows while the menu is
        // open.
        await(known->remember({.name = "Lobby", .host = "10.0.0.3", .port = 47100, .stationId = "id-lobby"}, "5678"));
        EXPECT_TRUE(runUntil([&] {
            // Inside a nested event loop Qt holds back deleteLater() deletions requested further
            // out, so they are delivered explicitly; otherwise the old row could outlive the wait.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return row.isNull();
        })) << "the rows were not rebuilt";
        // An ASSERT here leaves just the lambda; answered then stays false and the wait after the
        // request fails the test.
        ASSERT_TRUE(menu) << "the menu went with its row";
        ASSERT_EQ(menu->actions().size(), 1);
        menu->actions().front()->trigger();
        menu->close();
        answered = true;
    });
    emit row->customContextMenuRequested(QPoint(10, 10));
    ASSERT_TRUE(runUntil([&] { return answered; }));
    EXPECT_TRUE(runUntil([&] { return !known->find(palco); })) << "the station was not forgotten";
}

}  // namespace
}  // namespace brivon::testing
