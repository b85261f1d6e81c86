// The settings screen when the preference file cannot be written: the change holds for this run
// and the screen says so once.
#include "PickerTestSupport.h"

#include "settings/PreferenceStore.h"
#include "settings/SettingsNotifier.h"
#include "settings/screen/PrivacySection.h"
#include "storage/SecureStore.h"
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
};

class SettingsNotSaved : protected BlockablePreferences, public MediaFixture {
protected:
    SettingsNotSaved()
        : MediaFixture({preferenceStoreProvider.overrideWithValue(std::make_shared<PreferenceStore>(folder() + "/Brivon.ini")),
                        secureStoreProvider.overrideWithValue(nullptr)}) {
        await(container.notifier(settingsProvider).loaded());
    }

    bool statistics() { return container.read(settingsProvider).analyticsEnabled; }
    void toggleStatistics(QWidget* section) {
        drainEvents();
        auto* toggle = section->findChild<ToggleSwitch*>();
        ASSERT_NE(toggle, nullptr);
        toggle->click();
        drainEvents();
    }
};

TEST_F(SettingsNotSaved, TheScreenSaysOnceThatSettingsCouldNotBeSavedAndTheChangeHolds) {
    const QString notSaved = "Settings could not be saved. Your changes apply until Brivon is closed.";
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
    EXPECT_EQ(PreferenceStore(folder() + "/Brivon.ini").flag("analyticsEnabled"), false);
    EXPECT_EQ(messages.size(), 1);

    block();
    toggleStatistics(section);
    EXPECT_EQ(messages, (QStringList{notSaved, notSaved})) << "a new failure after a good write is told again";
}

}  // namespace
