// The settings screen as a user meets it: the page stays where it was when a line changes, and
// short captions keep to one line.
#include "PickerTestSupport.h"

#include "l10n/L10n.h"
#include "l10n/LocalizationScope.h"
#include "net/StationServer.h"
#include "settings/PreferenceStore.h"
#include "settings/SettingsNotifier.h"
#include "settings/screen/SettingsScreen.h"
#include "storage/SecureStore.h"
#include "widgets/ToggleSwitch.h"

#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace brivon;
using namespace brivon::testing;

namespace {

// Made before the container that reads it.
struct PreferenceFolder {
    QTemporaryDir prefs;
};

// A media root, a preference file and a running station on loopback.
class SettingsLayout : private PreferenceFolder, public MediaFixture {
protected:
    SettingsLayout()
        : MediaFixture({preferenceStoreProvider.overrideWithValue(std::make_shared<PreferenceStore>(prefs.filePath("p.ini"))),
                        secureStoreProvider.overrideWithValue(nullptr),
                        stationServerProvider.overrideWith([](state::Ref&) {
                            return std::make_shared<StationServer>(
                                StationServer::Services{.listenAddress = QHostAddress::LocalHost});
                        })}) {
        await(container.notifier(settingsProvider).loaded());
    }

    SettingsScreen* openScreen(const char* language = "en", QSize size = {1280, 800}) {
        const auto l10n = lookupAppLocalizations(language);
        LocalizationScope::install(host, l10n);
        container.notifier(l10nProvider).setCurrent(l10n);
        host.resize(size);
        auto* screen = new SettingsScreen(container, &host);
        screen->resize(size);
        showHost();
        screen->show();
        // Active, as the user's window is: a click gives the focus.
        host.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&host));
        drainEvents();
        return screen;
    }
    static QScrollBar* pageBar(SettingsScreen* screen) { return screen->findChild<QScrollArea*>()->verticalScrollBar(); }
    // Scrolls the page so that `widget` stands near its top.
    static void scrollTo(SettingsScreen* screen, QWidget* widget) {
        auto* area = screen->findChild<QScrollArea*>();
        pageBar(screen)->setValue(widget->mapTo(area->widget(), QPoint(0, 0)).y() - 40);
        drainEvents();
    }
};

}  // namespace

TEST_F(SettingsLayout, ThePageStaysWhereItWasWhenALanguageIsChosenOrOscSwitched) {
    // Short enough that the lines after the one clicked lie out of view.
    SettingsScreen* screen = openScreen("en", {1280, 420});
    ASSERT_GT(pageBar(screen)->maximum(), 0);
    QRadioButton* italian = nullptr;
    for (QRadioButton* radio : screen->findChildren<QRadioButton*>())
        if (radio->accessibleName() == "Italiano") italian = radio;
    ASSERT_NE(italian, nullptr);
    scrollTo(screen, italian);
    const int atLanguages = pageBar(screen)->value();
    ASSERT_GT(atLanguages, 0);
    QTest::mouseClick(italian, Qt::LeftButton);
    // What the root view does when the language setting changes.
    const auto it = lookupAppLocalizations("it");
    LocalizationScope::install(host, it);
    container.notifier(l10nProvider).setCurrent(it);
    drainEvents();
    EXPECT_EQ(container.read(settingsProvider).locale, Language::it);
    EXPECT_EQ(pageBar(screen)->value(), atLanguages);

    // The OSC switch rebuilds its section the same way.
    ToggleSwitch* osc = nullptr;
    for (ToggleSwitch* toggle : screen->findChildren<ToggleSwitch*>())
        if (!toggle->isChecked() && toggle->isVisible()) osc = toggle;
    ASSERT_NE(osc, nullptr);
    scrollTo(screen, osc);
    const int atOsc = pageBar(screen)->value();
    QTest::mouseClick(osc, Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(pageBar(screen)->value(), atOsc);
}

TEST_F(SettingsLayout, ThePairingCodesCaptionKeepsToOneLineInEveryLanguage) {
    container.read(stationServerProvider)->start("Palco", false, "4821");
    for (const char* language : {"en", "es", "it", "pt"}) {
        SCOPED_TRACE(language);
        SettingsScreen* screen = openScreen(language);
        QLabel* code = nullptr;
        ASSERT_TRUE(runUntil([&] { return (code = screen->findChild<QLabel*>("pairingCode")) != nullptr; }));
        const auto* row = code->parentWidget();
        const QLabel* caption = nullptr;
        for (const QLabel* label : row->findChildren<QLabel*>())
            if (label != code) caption = label;
        ASSERT_NE(caption, nullptr);
        // As wide as its words: a folding label squeezed by the row's stretch would be narrower.
        EXPECT_GE(caption->width(), caption->fontMetrics().horizontalAdvance(caption->text().trimmed()));
        delete screen;
    }
}
