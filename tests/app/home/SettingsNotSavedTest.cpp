// The settings screen when the preference file cannot be written: the change holds, the store
// keeps trying to write it, and the screen says so once.
#include "../project/FakeTimers.h"
#include "PickerTestSupport.h"

#include "settings/PreferenceStore.h"
#include "settings/SettingsNotifier.h"
#include "settings/screen/PrivacySection.h"
#include "shell/QuitRequests.h"
#include "storage/SecureStore.h"
#include "uiengine/MethodChannel.h"
#include "uiengine/UiEngine.h"
#include "widgets/ToggleSwitch.h"

using namespace brivon;
using namespace brivon::testing;

namespace {

// A preference file whose folder can be taken away: a plain file stands where it should be.
struct BlockablePreferences {
    QTemporaryDir dir;
    QString folder() const { return dir.filePath("config"); }
    void block() {
        QDir(folder()).removeRecursively();
        QFile file(folder());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    }
    void unblock() { QFile::remove(folder()); }

    // The store's retries run on these; made before the store.
    std::shared_ptr<FakeTimers> timers = std::make_shared<FakeTimers>();
};

class SettingsNotSaved : protected BlockablePreferences, public MediaFixture {
protected:
    SettingsNotSaved()
        : MediaFixture({preferenceStoreProvider.overrideWithValue(std::make_shared<PreferenceStore>(file(), timers)),
                        secureStoreProvider.overrideWithValue(nullptr)}) {
        await(container.notifier(settingsProvider).loaded());
    }

    QString file() const { return folder() + "/Brivon.ini"; }
    std::optional<bool> storedStatistics() const { return PreferenceStore(file()).flag("analyticsEnabled"); }
    bool statistics() { return container.read(settingsProvider).analyticsEnabled; }
    void toggleStatistics(QWidget* section) {
        drainEvents();
        auto* toggle = section->findChild<ToggleSwitch*>();
        ASSERT_NE(toggle, nullptr);
        toggle->click();
        drainEvents();
    }

    const QString notSaved = "Settings could not be saved yet. Brivon keeps trying; nothing is lost while it runs.";
};

TEST_F(SettingsNotSaved, TheScreenSaysOnceThatSettingsCouldNotBeSavedAndTheChangeHolds) {
    auto* section = new PrivacySection(container, &host);
    showHost();
    block();
    toggleStatistics(section);
    EXPECT_FALSE(statistics());
    EXPECT_EQ(messages, QStringList{notSaved});
    toggleStatistics(section);
    EXPECT_TRUE(statistics());
    EXPECT_EQ(messages, QStringList{notSaved}) << "told once";

    unblock();
    toggleStatistics(section);
    EXPECT_FALSE(statistics());
    EXPECT_EQ(storedStatistics(), false);
    EXPECT_EQ(messages.size(), 1);

    block();
    toggleStatistics(section);
    EXPECT_EQ(messages, (QStringList{notSaved, notSaved})) << "a new failure after a good write is told again";
}

// What the notice says is so: the change is written by a retry once there is room, with no new
// change and no visit to the settings, and by the flush before quitting.
TEST_F(SettingsNotSaved, TheWaitingChangeIsWrittenByARetryOrTheQuitAndANewFailureIsToldAgain) {
    auto* section = new PrivacySection(container, &host);
    showHost();
    block();
    toggleStatistics(section);
    EXPECT_EQ(messages, QStringList{notSaved});
    unblock();
    timers->advance(PreferenceStore::retryDelay);
    EXPECT_EQ(storedStatistics(), false) << "written within one retry interval";

    block();
    toggleStatistics(section);
    EXPECT_EQ(messages, (QStringList{notSaved, notSaved})) << "written by the retry, then failed again: told again";

    unblock();
    const ui::UiEngine engine{QStringLiteral("main"), {}};
    QuitRequests requests(engine.appMessenger(), container, &host);
    const ui::MethodChannel quit(QuitRequests::channelName, engine.hostMessenger());
    await(quit.invokeMethod(QStringLiteral("flush")));
    EXPECT_EQ(storedStatistics(), true) << "the quit's flush writes it before any retry";
}

}  // namespace
