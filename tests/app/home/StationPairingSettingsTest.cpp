// The settings screen of a running station on loopback tells its owner of the wrong pairing codes
// of the last day and that "New code" starts afresh. With BRIVON_SCREENSHOTS set to a folder it
// saves a picture of the screen that says so.
#include "PickerTestSupport.h"
#include "UnreachableSecureStore.h"

#include "../net/PeerFrom.h"

#include "net/StationServer.h"
#include "settings/PreferenceStore.h"
#include "settings/SettingsNotifier.h"
#include "settings/screen/SettingsScreen.h"
#include "storage/SecureStore.h"

#include <QLabel>
#include <QPromise>
#include <QPushButton>

using namespace brivon;
using namespace brivon::testing;

namespace {

// Made before the container that reads it.
struct PreferenceFile {
    // Outlives the container as well, since bases are destroyed in reverse order and this one
    // comes first.
    QTemporaryDir folder;
};

// The settings screen in English over a station on loopback whose new codes are all "5555".
class StationPairingSettings : private PreferenceFile, public MediaFixture {
protected:
    StationPairingSettings()
        : MediaFixture({preferenceStoreProvider.overrideWithValue(std::make_shared<PreferenceStore>(folder.filePath("p.ini"))),
                        secureStoreProvider.overrideWithValue(std::make_shared<UnreachableSecureStore>()),
                        stationServerProvider.overrideWith([](state::Ref&) {
                            // Listens on the loopback address alone, so other computers on the
                            // network cannot reach the test's station.
                            return std::make_shared<StationServer>(StationServer::Services{.listenAddress = QHostAddress::LocalHost});
                        }),
                        stationCodeSourceProvider.overrideWithValue(std::function<QString()>([] { return QStringLiteral("5555"); }))}) {
        // Settings are loaded before a test opens the screen, so a late load cannot change it
        // midway.
        await(container.notifier(settingsProvider).loaded());
    }

    SettingsScreen* openScreen() {
        host.resize(1280, 800);
        auto* screen = new SettingsScreen(container, &host);
        screen->resize(1280, 800);
        showHost();
        screen->show();
        drainEvents();
        return screen;
    }

    static void picture(QWidget* screen, const QString& name) {
        // Does nothing when the variable is unset or empty, so ordinary runs write no pictures.
        if (const QString folder = qEnvironmentVariable("BRIVON_SCREENSHOTS"); !folder.isEmpty())
            screen->grab().save(folder + "/" + name + ".png");
    }
};

// A missing label and an empty one both give an empty string. Tests can therefore compare with ""
// to say that a line tells nothing, without touching a null pointer.
QString textOf(const QWidget* screen, const char* name) {
    const auto* label = screen->findChild<QLabel*>(name);
    return label ? label->text() : QString();
}

}  // namespace

TEST_F(StationPairingSettings, SaysHowManyWrongCodesTheLastDaySawAndThatNewCodeStartsAfresh) {
    const std::shared_ptr<StationServer> server = container.read(stationServerProvider);
    server->start("Palco", false, "4821");
    SettingsScreen* screen = openScreen();
    // Shows that the pairing section is there, so the empty text checked next means no wrong codes
    // rather than no section.
    ASSERT_NE(screen->findChild<QLabel*>("pairingCode"), nullptr);
    EXPECT_EQ(textOf(screen, "wrongCodes"), "") << "nothing to tell before a wrong code";

    // A single try checks the singular wording, and that the count appears on a screen that was
    // already open.
    ASSERT_EQ(PeerFrom("127.0.4.1").pair(server->port(), "0000"), "BAD_CODE");
    ASSERT_TRUE(runUntil([&] { return !textOf(screen, "wrongCodes").isEmpty(); }));
    EXPECT_EQ(textOf(screen, "wrongCodes"), "1 wrong code was tried in the last 24 hours. “New code” starts afresh.");
    EXPECT_EQ(textOf(screen, "pairingPaused"), "") << "one wrong code pauses nothing";
    picture(screen, "settings-wrong-code");

    for (int n = 2; n <= 20; ++n)
        ASSERT_EQ(PeerFrom(QStringLiteral("127.0.4.%1").arg(n)).pair(server->port(), "0000"), "BAD_CODE");
    // The line passes through lower counts on the way, so the wait is for the final number. The
    // space after 20 keeps a longer number such as 200 from matching.
    ASSERT_TRUE(runUntil([&] { return textOf(screen, "wrongCodes").startsWith("20 "); }));
    EXPECT_EQ(textOf(screen, "wrongCodes"), "20 wrong codes were tried in the last 24 hours. “New code” starts afresh.");
    EXPECT_EQ(textOf(screen, "pairingPaused"),
              "Too many wrong codes: new devices cannot pair for now. “New code” lets them pair again.");
    picture(screen, "settings-wrong-codes-paused");

    QPushButton* renew = nullptr;
    for (QPushButton* button : screen->findChildren<QPushButton*>())
        if (button->text() == "New code") renew = button;
    // Ends the test here if no button has that text, before the click would use a null pointer.
    ASSERT_NE(renew, nullptr);
    renew->click();
    // Waits for both the station's code and the screen, as the label may clear later than the code
    // changes.
    ASSERT_TRUE(runUntil([&] { return server->code() == "5555" && textOf(screen, "wrongCodes").isEmpty(); }));
    EXPECT_EQ(textOf(screen, "pairingPaused"), "");
    EXPECT_EQ(server->wrongCodesWithinDay(), 0);
    // The first address to send a wrong code can pair with the new one, so its earlier try no
    // longer counts.
    EXPECT_EQ(PeerFrom("127.0.4.1").pair(server->port(), "5555"), "welcome");
}
