// The inbox, an item's detail and the preferences under the offscreen platform, against the
// loopback identity service; with BRIVON_SCREENSHOT_DIR set they are also saved as pictures.
#include "PlatformWorld.h"

#include "auth/AuthController.h"
#include "notifications/screen/HandleNotificationAction.h"
#include "notifications/screen/InboxButton.h"
#include "notifications/screen/InboxIcon.h"
#include "notifications/screen/InboxTile.h"
#include "notifications/screen/NotificationDetailScreen.h"
#include "notifications/screen/NotificationPreferencesScreen.h"
#include "notifications/screen/NotificationsScreen.h"
#include "shell/Navigator.h"
#include "theme/BrivonTheme.h"
#include "widgets/BusySpinner.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

using namespace brivon;
using namespace brivon::testing;

namespace {

// Each test gets its own platform world and a real window whose pages are the screens. Screens are
// pushed through the navigator, and the lookups start from the page on top, so a widget on a
// covered screen is not found.
class NotificationScreens : public ::testing::Test {
protected:
    NotificationScreens() {
        buildBrivonTheme().applyTo(window);
        window.resize(1280, 800);
        // A plain page lies at the bottom of the stack. It keeps top() from being null before the
        // first push and makes a count of 1 mean that no screen is open.
        window.addWidget(new QWidget(&window));
        navigator().attach(&window);
        window.show();
    }
    Navigator& navigator() { return *platform.world->container->read(navigatorKeyProvider); }
    state::Container& container() { return *platform.world->container; }
    QWidget* top() { return window.currentWidget(); }
    template <class T>
    T* child(const QString& name) {
        return top()->findChild<T*>(name);
    }
    std::vector<InboxTile*> tiles() {
        // The list is a snapshot of the rows at this moment. Ask again after every change to the
        // inbox, since a tile from an earlier call may be gone.
        auto found = top()->findChildren<InboxTile*>();
        return {found.begin(), found.end()};
    }
    // Saved when the run asks for pictures of the screens.
    void screenshot(const QString& name) {
        const QString folder = qEnvironmentVariable("BRIVON_SCREENSHOT_DIR");
        if (folder.isEmpty()) return;
        QDir().mkpath(folder);
        // Every screen is saved in a wide and a narrow form, for example inbox-1280.png and
        // inbox-420.png.
        for (const int width : {1280, 420}) {
            window.resize(width, 800);
            drainEvents();
            QTest::qWait(50);
            window.grab().save(QStringLiteral("%1/%2-%3.png").arg(folder, name).arg(width));
        }
        // Back to the size set in the constructor, so the steps after a picture meet the same
        // layout whether or not pictures are being saved.
        window.resize(1280, 800);
        drainEvents();
    }

    // Declared before the window so that it is destroyed after it: the screens in the window are
    // built on this world's container and must go first.
    PlatformWorld platform;
    QStackedWidget window;
};

// An item with everything at once: a long title, an HTML body, an action, a link, a picture and
// data. The picture is http on purpose, so that the tile has to fall back to the bell.
QJsonObject richItem() {
    QJsonObject item = inboxItemJson("rich", false, 90);
    item["title"] = "Your export finished and is ready to be shared with the projection team tonight";
    item["body"] = "<p>The <b>Brivon</b> export of &quot;Facade&quot; is done.</p><ul><li>1920×1080</li><li>H.264</li></ul>";
    item["html"] = true;
    item["action"] = "open_export";
    item["linkUrl"] = "https://brivon.example.test/exports/42";
    item["imageUrl"] = "http://insecure.example.test/p.png";
    item["data"] = QJsonObject{{"project", "Facade"}, {"inboxId", "rich"}, {"duration", "02:30"}};
    return item;
}

}  // namespace

TEST_F(NotificationScreens, InboxMarksAllPagesOnAndDeletesBySwipeWhileTheServerIsDown) {
    QJsonArray first{richItem()};
    // The items n-4 and n-5 are read. Together with the rich item, n-1 to n-3 make the four unread
    // that the replies state.
    for (int i = 1; i <= 5; ++i) first.append(inboxItemJson(QStringLiteral("n-%1").arg(i), i > 3, 60 * 24 * i));
    platform.engage = [&](const HttpCall& call) {
        // The first page names a date from which to go on, and the request for the next page
        // carries it as "before". The second page names none, which is what makes the paging row
        // disappear.
        if (call.target.contains("before=")) return inboxReply({inboxItemJson("old-1", true, 9000)}, 4);
        return inboxReply(first, 4, QDateTime::currentDateTimeUtc().addDays(-30).toString(Qt::ISODateWithMs));
    };
    // The screen's own refresh is the only load.
    NotificationsScreen::push(container());
    EXPECT_EQ(top()->objectName(), "notificationsScreen");
    EXPECT_TRUE(runUntil([&] { return tiles().size() == 6; }));
    auto* markAll = child<QToolButton>("markAllRead");
    ASSERT_TRUE(markAll);
    EXPECT_TRUE(markAll->isVisible());
    ASSERT_EQ(tiles().size(), 6u);
    // An http picture shows the bell; a link or an action the link mark.
    EXPECT_TRUE(tiles()[0]->findChild<QLabel*>("tileBell"));
    EXPECT_TRUE(tiles()[0]->findChild<QLabel*>("tileLink"));
    EXPECT_FALSE(tiles()[1]->findChild<QLabel*>("tileLink"));
    EXPECT_EQ(tiles()[0]->findChild<QLabel*>("tileSubtitle")->textFormat(), Qt::PlainText);
    EXPECT_TRUE(static_cast<NotificationsScreen*>(top())->showsPagingRow());
    screenshot("inbox");

    // The last row, once scrolled to, loads the next page.
    auto* list = child<QScrollArea>("inboxList");
    ASSERT_TRUE(list);
    // Moving the scroll bar is what triggers the load; the test calls no method for it. The six
    // items of the first page and old-1 make seven.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    EXPECT_TRUE(runUntil([&] { return platform.notifications().items().size() == 7; }));
    EXPECT_FALSE(static_cast<NotificationsScreen*>(top())->showsPagingRow());

    // The server goes down; swiping a row right to left still removes it at once.
    platform.engage = [](const HttpCall&) { return HttpReply::json(503, "{}"); };
    InboxTile* tile = tiles()[1];
    // The id is copied before the swipe, because the tile itself must not be asked once its row
    // has been removed.
    const QString swiped = tile->itemId();
    const int y = tile->height() / 2;
    QTest::mousePress(tile, Qt::LeftButton, {}, QPoint(tile->width() - 10, y));
    // The pointer goes left in steps of 40 pixels, so the tile sees a drag with moves in between
    // and not a press and a release at two distant points.
    for (int x = tile->width() - 30; x > 10; x -= 40) QTest::mouseMove(tile, QPoint(x, y));
    QTest::mouseRelease(tile, Qt::LeftButton, {}, QPoint(10, y));
    drainEvents();
    // Seven rows less one, checked after draining the events only: the row may not wait for the
    // server's answer.
    ASSERT_EQ(tiles().size(), 6u);
    for (InboxTile* left : tiles()) EXPECT_NE(left->itemId(), swiped);
    // The deletion reaches the queue only after its request has failed, so this one does need
    // waiting for.
    EXPECT_TRUE(runUntil([&] { return platform.preferences().contains(platform.notifications().pendingKey()); }));

    // Delete on the selected row.
    tiles()[0]->setFocus();
    // The key goes to the focused row and takes the same way as the swipe: five rows are left
    // although the server is still down.
    QTest::keyClick(tiles()[0], Qt::Key_Delete);
    drainEvents();
    EXPECT_EQ(tiles().size(), 5u);

    QTest::mouseClick(child<QToolButton>("markAllRead"), Qt::LeftButton);
    drainEvents();
    EXPECT_FALSE(child<QToolButton>("markAllRead")->isVisible()) << "gone before the server answers";
}

TEST_F(NotificationScreens, EmptyInboxAndADetailThatArrivesWithTheRefresh) {
    platform.engage = [](const HttpCall&) { return inboxReply({}, 0); };
    // The empty inbox is loaded before the screen opens, so the screen can show its empty state at
    // once and the checks need no waiting.
    await(platform.notifications().start());
    NotificationsScreen::push(container());
    EXPECT_TRUE(child<QWidget>("emptyInbox"));
    EXPECT_FALSE(child<QToolButton>("markAllRead")->isVisible());
    screenshot("inbox-empty");

    platform.engage = [](const HttpCall& call) {
        if (call.method == "POST") return HttpReply::json(200, R"({"unread":0})");
        return inboxReply({richItem()}, 1);
    };
    // The detail is opened by an id the service does not hold yet. It shows the spinner until its
    // refresh brings the item, and the list stays beneath it for the return at the end.
    navigator().push(new NotificationDetailScreen(container(), "rich"));
    EXPECT_TRUE(top()->findChild<BusySpinner*>()) << "a spinner while the inbox is empty";
    EXPECT_TRUE(runUntil([&] { return child<QLabel>("detailTitle") != nullptr; }));
    // Showing the item is enough to mark it read: nothing has been clicked, and the request names
    // this one id only.
    EXPECT_TRUE(runUntil([&] { return !platform.callsStartingWith("/engage/api/v1/me/inbox/read").empty(); }));
    EXPECT_EQ(bodyOf(platform.callsStartingWith("/engage/api/v1/me/inbox/read")[0]),
              (QJsonObject{{"ids", QJsonArray{"rich"}}}));
    auto* body = child<QLabel>("detailBody");
    ASSERT_TRUE(body);
    EXPECT_EQ(body->textFormat(), Qt::PlainText);
    // The label shows derived plain text: the tags are gone, &quot; has become a quotation mark
    // and the list items stand on lines of their own with a bullet.
    EXPECT_EQ(body->text(), "The Brivon export of \"Facade\" is done.\n• 1920×1080\n• H.264");
    EXPECT_TRUE(child<QPushButton>("openAction"));
    EXPECT_TRUE(child<QPushButton>("openLink"));
    EXPECT_EQ(child<QLabel>("linkHost")->text(), "brivon.example.test");
    auto* more = child<QToolButton>("moreDetails");
    ASSERT_TRUE(more);
    more->click();
    screenshot("detail");

    QTest::mouseClick(child<QToolButton>("delete"), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(top()->objectName(), "notificationsScreen") << "deleting closes the detail at once";
}

TEST_F(NotificationScreens, PreferencesDisableWhatCannotChangeAndRetryAfterAFailure) {
    // Three categories for three rules: security is not optional, news is optional but counts as
    // marketing, which is switched off, and exports is free to change.
    const QByteArray preferences = R"({"marketing": false, "categories": [
        {"key": "security", "label": "Security", "optional": false, "channels": {"EMAIL": true, "INBOX": true}},
        {"key": "news", "label": "News and offers", "marketing": true, "optional": true,
         "channels": {"EMAIL": false, "PUSH": false}},
        {"key": "exports", "label": "Exports", "optional": true, "channels": {"INBOX": true, "EMAIL": true}}]})";
    // The handler holds this flag by reference, so setting it to false brings the server back
    // without a new handler. A PUT still gets a 500 after that, which the last part of the test
    // needs.
    bool down = true;
    platform.engage = [&](const HttpCall& call) {
        if (down) return HttpReply::json(503, "{}");
        if (call.method == "PUT") return HttpReply::json(500, "{}");
        return HttpReply::json(200, preferences);
    };
    navigator().push(new NotificationPreferencesScreen(container()));
    EXPECT_TRUE(runUntil([&] { return child<QLabel>("loadFailed") != nullptr; }));
    screenshot("preferences-failed");
    down = false;
    QTest::mouseClick(child<QPushButton>("tryAgain"), Qt::LeftButton);
    // The boxes are named after the category's key and the channel, joined by a dot.
    EXPECT_TRUE(runUntil([&] { return child<QCheckBox>("exports.EMAIL") != nullptr; }));
    const auto box = [&](const QString& name) { return child<QCheckBox>(name); };
    EXPECT_FALSE(box("security.EMAIL")->isEnabled());
    EXPECT_FALSE(box("news.PUSH")->isEnabled()) << "marketing is off";
    EXPECT_TRUE(box("exports.EMAIL")->isEnabled());
    EXPECT_EQ(QUrl::fromEncoded(platform.callsStartingWith("/engage/api/v1/me/preferences").back().target).query(),
              "lang=pt");
    screenshot("preferences");

    // A change that fails keeps the box as it was and says so at the bottom.
    box("exports.EMAIL")->click();
    EXPECT_TRUE(runUntil([&] { return !static_cast<NotificationPreferencesScreen*>(top())->message().isEmpty(); }));
    // The click itself had already cleared the box, so a checked box here means that the screen
    // has put the old value back after the 500.
    EXPECT_TRUE(box("exports.EMAIL")->isChecked());
    const HttpCall sent = platform.callsStartingWith("/engage/api/v1/me/preferences").back();
    EXPECT_EQ(sent.method, "PUT");
    // Only the box that was clicked is sent, with its new value, and not the whole set of
    // preferences.
    EXPECT_EQ(bodyOf(sent), (QJsonObject{{"categories", QJsonObject{{"exports", QJsonObject{{"EMAIL", false}}}}}}));
}

TEST_F(NotificationScreens, BellBadgeButtonAndNotificationActions) {
    // The badge is empty for zero and below, exact up to 99, and "99+" from 100 on.
    const std::vector<std::pair<int, QString>> badges{{0, ""}, {-2, ""}, {1, "1"}, {99, "99"}, {100, "99+"}, {150, "99+"}};
    for (const auto& [count, text] : badges) EXPECT_EQ(InboxIcon::badgeText(count), text);

    platform.engage = [](const HttpCall&) { return inboxReply({inboxItemJson("n-1"), inboxItemJson("n-2")}, 2); };
    await(platform.notifications().start());
    // The window is only the button's parent; the button is not added to the stack as a page, so
    // the page counts below are unaffected. As a local it is destroyed before the window.
    InboxButton button(container(), &window);
    EXPECT_EQ(platform.world->restored().kind, AuthState::Kind::signedIn);
    EXPECT_TRUE(runUntil([&] { return button.count() == 2; }));
    EXPECT_FALSE(button.isHidden());

    // A message that arrives in the foreground must not move the user: the base page stays the
    // only one.
    handleNotificationAction(container(), &navigator(), {"open", "n-1", std::nullopt, NotificationSource::foreground});
    EXPECT_EQ(window.count(), 1);
    handleNotificationAction(container(), &navigator(), {"open", "n-1", std::nullopt, NotificationSource::pushTapped});
    // A tapped push opens two screens over the base page, the inbox at index 1 and the detail
    // above it. That is why going back from the detail leads to the inbox.
    ASSERT_EQ(window.count(), 3);
    EXPECT_EQ(window.widget(1)->objectName(), "notificationsScreen");
    EXPECT_EQ(static_cast<NotificationDetailScreen*>(top())->itemId(), "n-1");
    child<QToolButton>("back")->click();
    drainEvents();
    EXPECT_EQ(top()->objectName(), "notificationsScreen");

    await(platform.world->kel().signOut(false));
    // The button follows the session by itself and hides after the sign-out without a call from
    // the test.
    EXPECT_TRUE(runUntil([&] { return button.isHidden(); }));
}
