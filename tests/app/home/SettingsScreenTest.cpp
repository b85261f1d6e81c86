/*
 * Drives the settings screen inside a test window and checks both what it shows and what it
 * changes in the state container behind it. The fixtures settle the provider overrides before the
 * container is made and wait for the settings to load; each test then opens the screen itself. A
 * test acts through clicks, prompts or provider notifiers, lets the event loop run, and reads
 * labels, provider values or the station back. Results that arrive later, such as the library size
 * or a renewed station code, are waited for with runUntil before they are compared.
 */
#include "PickerTestSupport.h"
#include "UnreachableSecureStore.h"

#include "../net/PeerFrom.h"

#include "widgets/TextPrompt.h"
#include "media/MediaLibrary.h"
#include "net/StationServer.h"
#include "project/ProjectStore.h"
#include "settings/OscStatus.h"
#include "settings/PreferenceStore.h"
#include "settings/ServiceAddresses.h"
#include "settings/SettingsNotifier.h"
#include "storage/SecureStore.h"
#include "settings/screen/AboutSection.h"
#include "settings/screen/AccountSection.h"
#include "settings/screen/MediaLibraryTile.h"
#include "settings/screen/SettingsScreen.h"
#include "settings/screen/SettingsTexts.h"
#include "settings/screen/SettingsTile.h"
#include "platform/AppVersion.h"
#include "l10n/L10n.h"
#include "l10n/LocalizationScope.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSysInfo>

using namespace brivon;
using namespace brivon::testing;

namespace {

// Made before the container that reads it.
struct PreferenceFolder {
    // As the first base of the fixture it is also destroyed last, so the folder is removed after
    // the container that uses the file in it is gone.
    QTemporaryDir prefs;
};

// A media root, a preference file and the settings screen in English.
class Settings : private PreferenceFolder, public MediaFixture {
protected:
    explicit Settings(std::vector<state::Override> extra = {}) : MediaFixture(withPreferences(std::move(extra))) {
        // Waits for the stored settings, so that a load ending late cannot land on top of a value
        // a test has set.
        await(container.notifier(settingsProvider).loaded());
    }

    SettingsScreen* openScreen(QSize size = {1280, 800}) {
        host.resize(size);
        auto* screen = new SettingsScreen(container, &host);
        screen->resize(size);
        showHost();
        screen->show();
        drainEvents();
        return screen;
    }

    // Searches the whole tree under the screen by object name. A miss records a failure but does
    // not end the test, so null comes back to the caller.
    SettingsTile* tileNamed(QWidget* screen, const QString& name) {
        for (auto* tile : screen->findChildren<SettingsTile*>())
            if (tile->objectName() == name) return tile;
        ADD_FAILURE() << "no tile " << name.toStdString();
        return nullptr;
    }

    // Answers the next prompt with `text` (none: cancels it).
    static void answerPrompt(std::optional<QString> text) {
        // Call this before the click that opens the prompt. The text is captured by value because
        // the handler runs after this function has returned.
        whenOpen<TextPrompt>([text](TextPrompt* prompt) {
            if (!text) return prompt->reject();
            prompt->findChild<QLineEdit*>()->setText(*text);
            prompt->accept();
        });
    }

    QString write(const QString& relative, const QByteArray& bytes) {
        const QString file = root.path() + "/" + relative;
        writeFile(file, bytes);
        return file;
    }

    // Adds to the caller's overrides a preference store on a file in the fixture's own folder.
    // GoogleTest makes a new fixture for each test, so one test's saved settings do not reach the
    // next.
    std::vector<state::Override> withPreferences(std::vector<state::Override> extra) {
        extra.push_back(preferenceStoreProvider.overrideWithValue(std::make_shared<PreferenceStore>(prefs.filePath("p.ini"))));
        extra.push_back(secureStoreProvider.overrideWithValue(nullptr));
        return extra;
    }
};

// The screen with every About link, for pictures of it.
class SettingsPictures : public Settings {
protected:
    SettingsPictures()
        : Settings({serviceAddressesProvider.overrideWithValue(ServiceAddresses{.webSite = QUrl("https://brivon.example"),
                                                                                .makerName = "Example Studio",
                                                                                .makerSite = QUrl("https://studio.example"),
                                                                                .contactEmail = "hello@studio.example"})}) {}
};

// The screen of a running station on loopback.
class StationSettings : public Settings {
protected:
    // New codes are fixed at 5555, unlike the 4821 the test starts the station with, so the code
    // alone tells whether a renewal has happened.
    StationSettings()
        : Settings({secureStoreProvider.overrideWithValue(std::make_shared<UnreachableSecureStore>()),
                    stationServerProvider.overrideWith([](state::Ref&) {
                        return std::make_shared<StationServer>(StationServer::Services{.listenAddress = QHostAddress::LocalHost});
                    }),
                    stationCodeSourceProvider.overrideWithValue(std::function<QString()>([] { return QStringLiteral("5555"); }))}) {}
};

}  // namespace

TEST(SettingsTexts, SizesAndPortsReadAsTheScreenShowsThem) {
    // The unit is chosen from the bytes before rounding: 1048575 is one byte short of a megabyte,
    // so it stays in KB and rounds up to 1024. The last size is 5.04999 MB, just under the half
    // that would round to 5.1.
    const std::pair<qint64, const char*> sizes[] = {
        {0, "0 KB"}, {1048575, "1024 KB"}, {1048576, "1.0 MB"}, {1073741824, "1.00 GB"}, {5 * 1048576 + 52428, "5.0 MB"}};
    for (const auto& [bytes, text] : sizes) EXPECT_EQ(formatLibrarySize(bytes), text) << bytes;
    // 1023 and 65536 lie one step outside the accepted range, 1024 and 65535 on its edges. Empty
    // text and a cancelled prompt both give no port, and spaces around a number are ignored.
    const std::pair<std::optional<QString>, std::optional<int>> ports[] = {
        {"1023", std::nullopt}, {"65536", std::nullopt}, {"port", std::nullopt}, {"", std::nullopt},
        {std::nullopt, std::nullopt}, {"1024", 1024}, {"65535", 65535}, {" 9000 ", 9000}};
    for (const auto& [answer, port] : ports) EXPECT_EQ(parseOscPort(answer), port) << answer.value_or("none").toStdString();
    EXPECT_EQ(displayVersionOf(PackageInfo{"1.2.0", "45"}), "1.2.0 (45)");
    EXPECT_EQ(displayVersionOf(PackageInfo{"1.2.0", ""}), "1.2.0");
    // An empty version keeps the spaces on both sides of it, hence the two in a row.
    EXPECT_EQ(copyInfoText("", "Debian GNU/Linux 12"), "Brivon  · linux Debian GNU/Linux 12");
    EXPECT_EQ(systemLanguageName("de"), "English");
    EXPECT_EQ(systemLanguageName("pt"), "Português (Brasil)");
}

TEST_F(Settings, TheOscPortTakesOnlyPortsFrom1024) {
    SettingsScreen* screen = openScreen();
    // Arms the answer before the click, then returns the port held in the settings rather than the
    // text on the tile, so a refused answer shows up as an unchanged setting.
    const auto answer = [&](std::optional<QString> text) {
        answerPrompt(text);
        click(tileNamed(screen, "oscPort"));
        drainEvents();
        return container.read(settingsProvider).oscPort;
    };
    // The refused answers come before the accepted ones: the setting still has its default here,
    // while after 1024 is taken a refusal would leave 1024.
    EXPECT_EQ(answer("1023"), AppSettings::defaultOscPort);
    EXPECT_EQ(answer("65536"), AppSettings::defaultOscPort);
    EXPECT_EQ(answer("word"), AppSettings::defaultOscPort);
    EXPECT_EQ(answer(std::nullopt), AppSettings::defaultOscPort);
    EXPECT_EQ(answer("1024"), 1024);
    EXPECT_EQ(answer("65535"), 65535);
    EXPECT_EQ(tileNamed(screen, "oscPort")->subtitleLabel()->text(), "65535");
}

TEST_F(Settings, TheOscLineShowsTheReceiversState) {
    SettingsScreen* screen = openScreen();
    // Looks the tile up by its title on each call, so no pointer is held across a rebuild of the
    // screen. Draining first lets a status just set reach the label.
    const auto receiveSubtitle = [&] {
        drainEvents();
        for (auto* tile : screen->findChildren<SettingsTile*>())
            if (tile->titleLabel()->text() == "Receive OSC") return tile->subtitleLabel()->text();
        return QString("missing");
    };
    EXPECT_TRUE(receiveSubtitle().startsWith("Network control (UDP)"));
    auto& status = container.notifier(oscStatusProvider);
    status.set(OscStatus{.listening = true, .port = 9000, .lastMessage = "/brivon/play", .messageCount = 3});
    EXPECT_EQ(receiveSubtitle(), "Listening on port 9000 (UDP)");
    EXPECT_FALSE(screen->findChildren<QLabel*>().isEmpty());
    // Replaces the whole status, so the listening flag and message count of the step before do not
    // carry over.
    status.set(OscStatus{.lastError = FailureSummary{FailureKind::PortUnavailable, "9000"}});
    EXPECT_EQ(receiveSubtitle(), "Port 9000 cannot be opened; another program may be using it.");
}

// A project that cannot be read might use any file in the library, so cleaning has to stop before
// it removes anything. The same call must then succeed once that project is gone.
TEST_F(Settings, CleanUnusedRemovesNothingWhenAProjectCannotBeRead) {
    const MediaItem unused = await(container.read(mediaLibraryProvider)->import(write("in/a.png", QByteArray(3000, 'a'))));
    await(container.read(projectStoreProvider)->create("Readable"));
    // A project whose document cannot be read at all.
    QDir(root.path()).mkpath("projects/broken/project.json");
    SettingsScreen* screen = openScreen();
    MediaLibraryTile* tile = screen->findChild<MediaLibraryTile*>();
    // The size arrives after the screen opens, and the title can be compared once it is there.
    // 3000 bytes are 2.93 KB, shown as 3 KB.
    ASSERT_TRUE(runUntil([&] { return tile->size().has_value(); }));
    EXPECT_EQ(tile->titleLabel()->text(), "Media library: 3 KB");
    await(tile->cleanUnused());
    EXPECT_EQ(screen->message(), "Nothing was removed: a project could not be read.");
    EXPECT_FALSE(tile->isBusy());
    // Checks the library's list and the stored file separately, since either could be lost without
    // the other.
    EXPECT_EQ(container.read(mediaLibraryProvider)->items().size(), 1u);
    EXPECT_TRUE(container.read(mediaStoreProvider)->resolve(unused.path()).has_value());

    // What is left is the readable project, which was created without media, so the imported
    // picture now counts as unused.
    QDir(root.path() + "/projects/broken").removeRecursively();
    await(tile->cleanUnused());
    EXPECT_EQ(screen->message(), "1 file(s) removed, 3 KB freed");
    EXPECT_TRUE(container.read(mediaLibraryProvider)->items().empty());
    EXPECT_EQ(tile->titleLabel()->text(), "Media library: 0 KB");
}

TEST_F(Settings, AboutShowsTheVersionOnLinuxAndTheAccountOnlyWhenSignedIn) {
    SettingsScreen* screen = openScreen();
    const QString version = container.read(appVersionProvider);
    // Without this flag the test would pass when no tile has the title, because the check inside
    // the loop would not run.
    bool found = false;
    for (auto* tile : screen->findChildren<SettingsTile*>())
        if (tile->titleLabel()->text() == "Brivon") {
            found = true;
            EXPECT_EQ(tile->subtitleLabel()->text(), "Version " + version + " · linux");
        }
    EXPECT_TRUE(found);
    EXPECT_EQ(screen->findChild<AboutSection*>()->copyInfo(), "Brivon " + version + " · linux " + QSysInfo::prettyProductName());
    EXPECT_TRUE(screen->findChild<AccountSection*>()->isHidden()) << "no account section while signed out";
}

TEST_F(StationSettings, SaysWhenNewPairingsArePausedAndNewCodeLiftsThePause) {
    const std::shared_ptr<StationServer> server = container.read(stationServerProvider);
    server->start("Palco", false, "4821");
    for (int n = 0; n < 20; ++n)
        ASSERT_EQ(PeerFrom(QStringLiteral("127.0.3.%1").arg(n)).pair(server->port(), "0000"), "BAD_CODE");
    ASSERT_TRUE(server->pairingPaused());

    SettingsScreen* screen = openScreen();
    // Searches anew each time because the label comes and goes with the pause; null means that the
    // line is not on the screen.
    const auto pausedLine = [&] { return screen->findChild<QLabel*>("pairingPaused"); };
    ASSERT_TRUE(runUntil([&] { return pausedLine() != nullptr; }));
    EXPECT_EQ(pausedLine()->text(), "Too many wrong codes: new devices cannot pair for now. “New code” lets them pair again.");
    if (const QString folder = qEnvironmentVariable("BRIVON_SCREENSHOT_DIR"); !folder.isEmpty())
        screen->grab().save(folder + "/settings-pairing-paused.png");

    QPushButton* renew = nullptr;
    for (QPushButton* button : screen->findChildren<QPushButton*>())
        if (button->text() == "New code") renew = button;
    ASSERT_NE(renew, nullptr);
    renew->click();
    // The click does not promise a finished renewal, so the new code is awaited before the pause
    // is checked. The label may follow later and gets its own wait.
    ASSERT_TRUE(runUntil([&] { return server->code() == "5555"; }));
    EXPECT_FALSE(server->pairingPaused());
    ASSERT_TRUE(runUntil([&] { return pausedLine() == nullptr; }));
    // This address sent one of the wrong codes above, so its welcome shows that nothing is still
    // held against it.
    EXPECT_EQ(PeerFrom("127.0.3.1").pair(server->port(), server->code()), "welcome");
}

namespace {

// What a user reads of a widget tree: the texts, tooltips and titles of its visible widgets, sorted
// (a section that rebuilt made its lines anew, in another order among the children).
QStringList visibleTexts(const QWidget& root) {
    QStringList texts;
    for (const QWidget* widget : root.findChildren<QWidget*>()) {
        // Visibility is judged relative to root, so a text inside a hidden section is left out
        // while the state of root's own parents does not matter.
        if (!widget->isVisibleTo(&root)) continue;
        // The prefixes keep the kind of widget in the comparison: the same words on a label and on
        // a button count as different lines.
        if (const auto* label = qobject_cast<const QLabel*>(widget); label && !label->text().isEmpty())
            texts << "label: " + label->text();
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget); button && !button->text().isEmpty())
            texts << "button: " + button->text();
        if (!widget->toolTip().isEmpty()) texts << "tooltip: " + widget->toolTip();
        if (!widget->windowTitle().isEmpty()) texts << "title: " + widget->windowTitle();
    }
    texts.sort();
    return texts;
}

}  // namespace

TEST_F(Settings, ALanguageChangeReachesEveryLineOfTheOpenScreenAtOnce) {
    SettingsScreen* open = openScreen();
    // Both screens must have their library size before their texts are collected, or the size line
    // could differ for reasons unrelated to language.
    ASSERT_TRUE(runUntil([&] { return open->findChild<MediaLibraryTile*>()->size().has_value(); }));
    const QStringList english = visibleTexts(*open);

    // What the root view does when the language setting changes.
    const auto pt = lookupAppLocalizations("pt");
    container.notifier(settingsProvider).setLocale(Language::pt);
    LocalizationScope::install(host, pt);
    container.notifier(l10nProvider).setCurrent(pt);
    drainEvents();
    // Collected before the second screen opens, so it holds what the switch alone did to the first
    // one.
    const QStringList switched = visibleTexts(*open);
    if (const QString folder = qEnvironmentVariable("BRIVON_SCREENSHOT_DIR"); !folder.isEmpty()) {
        EXPECT_TRUE(open->grab().save(folder + "/settings-switched-to-pt.png"));
    }

    SettingsScreen* fresh = openScreen();
    ASSERT_TRUE(runUntil([&] { return fresh->findChild<MediaLibraryTile*>()->size().has_value(); }));
    // A screen built after the switch serves as the reference: a line left in English on the first
    // screen makes the lists differ. The checks below rule out that both stayed in English.
    EXPECT_EQ(switched, visibleTexts(*fresh));
    EXPECT_TRUE(switched.contains("label: " + pt->settingsTitle()));
    EXPECT_TRUE(switched.contains("button: " + pt->settingsCleanUnused()));
    EXPECT_NE(english, switched);
}

// Saves pictures of the screen when BRIVON_SCREENSHOT_DIR names a folder; skipped otherwise.
TEST_F(SettingsPictures, Screenshots) {
    const QString folder = qEnvironmentVariable("BRIVON_SCREENSHOT_DIR");
    if (folder.isEmpty()) GTEST_SKIP() << "BRIVON_SCREENSHOT_DIR not set";
    container.notifier(oscStatusProvider).set(OscStatus{.listening = true, .port = 12345, .lastMessage = "/brivon/master 0.8", .messageCount = 42});
    for (const QSize size : {QSize(1280, 800), QSize(420, 800)}) {
        SettingsScreen* screen = openScreen(size);
        ASSERT_TRUE(runUntil([&] { return screen->findChild<MediaLibraryTile*>()->size().has_value(); }));
        drainEvents();
        EXPECT_TRUE(screen->grab().save(QString("%1/settings-%2.png").arg(folder).arg(size.width())));
        // The lower half too, scrolled to the end.
        auto* scroll = screen->findChild<QScrollArea*>();
        // The events drained above let the layout settle first, since the scroll bar's maximum
        // depends on the height of the content.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        drainEvents();
        EXPECT_TRUE(screen->grab().save(QString("%1/settings-%2-end.png").arg(folder).arg(size.width())));
        // Removes this screen before the next size opens another on the same host.
        delete screen;
    }
}
