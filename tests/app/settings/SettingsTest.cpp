/*
 * Drives the settings notifier through a container whose preference store is an INI file in a
 * temporary folder, and checks together what watchers see, which hooks fire and what the file
 * holds. Where a test needs stored values, it writes them through one store and lets the container
 * open another; the two share only the path, so a value has to pass through the file to be seen.
 * Hooks go in before the wait for the load, because the load itself calls them.
 */
#include "SettingsFixture.h"

#include "analytics/Analytics.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QSysInfo>

using namespace brivon;
using namespace brivon::testing;

namespace {

// Keeps the arguments of the hook calls in order, one list per hook, so one comparison checks
// count, order and values.
struct HookCalls {
    std::vector<bool> station;
    std::vector<std::pair<bool, int>> osc;
    std::vector<bool> mirror;

    // The hooks capture this record's address, so it must stay in place for as long as one of them
    // can fire.
    void installOn(SettingsNotifier& notifier) {
        notifier.setOnStationChanged([this](bool enabled) { station.push_back(enabled); });
        notifier.setOnOscChanged([this](bool enabled, int port) { osc.emplace_back(enabled, port); });
        notifier.setOnWirelessMirrorChanged([this](bool value) { mirror.push_back(value); });
    }
};

}  // namespace

TEST(Settings, WatchersSeeDefaultsThenTheStoredValuesStepByStep) {
    PreferenceFile file;
    {
        auto store = file.open();
        store->setText("locale", "it");
        store->setText("deviceName", "Palco");
        store->setFlag("stationEnabled", true);
        store->setFlag("oscEnabled", true);
        store->setInteger("oscPort", 9000);
        store->setFlag("wirelessMirror", true);
    }
    auto container = file.container();
    // The file already holds other values, but the state starts from the defaults until the load
    // applies them.
    EXPECT_EQ(container->read(settingsProvider), AppSettings{});

    std::vector<AppSettings> seen;
    // Listening has to start before the load, or the first steps would be missed.
    auto subscription = container->listen(settingsProvider, [&](const AppSettings& next) { seen.push_back(next); });
    HookCalls hooks;
    loadSettings(*container, [&](SettingsNotifier& notifier) { hooks.installOn(notifier); });

    const AppSettings loaded = container->read(settingsProvider);
    EXPECT_EQ(loaded.locale, Language::it);
    EXPECT_EQ(loaded.deviceName, "Palco");
    EXPECT_TRUE(loaded.stationEnabled);
    EXPECT_TRUE(loaded.oscEnabled);
    EXPECT_EQ(loaded.oscPort, 9000);
    EXPECT_TRUE(loaded.wirelessMirror);
    EXPECT_TRUE(loaded.analyticsEnabled);
    // Six keys were stored; a bound of five leaves room for the OSC flag and port to arrive in one
    // step, as they do in their single hook call.
    EXPECT_GE(seen.size(), 5u) << "each load step is its own change";
    EXPECT_EQ(seen.front().locale, Language::it);
    // A load that applied everything at once would already show the station enabled here.
    EXPECT_FALSE(seen.front().stationEnabled);
    EXPECT_EQ(hooks.station, std::vector<bool>{true});
    EXPECT_EQ(hooks.osc, (std::vector<std::pair<bool, int>>{{true, 9000}}));
    EXPECT_EQ(hooks.mirror, std::vector<bool>{true});
}

TEST(Settings, LoadEdgeCases) {
    PreferenceFile file;
    {
        auto store = file.open();
        store->setText("locale", "");
        store->setText("deviceName", "   ");
        store->setFlag("oscEnabled", true);
        store->setFlag("analyticsEnabled", false);
    }
    auto container = file.container();
    std::vector<bool> analyticsChanges;
    // Set before the load, since it is the load that switches analytics off and makes the one
    // expected call.
    container->read(analyticsProvider)->setOnEnabledChanged([&](bool enabled) { analyticsChanges.push_back(enabled); });
    HookCalls hooks;
    SettingsNotifier& notifier = loadSettings(*container, [&](SettingsNotifier& n) { hooks.installOn(n); });

    const AppSettings loaded = container->read(settingsProvider);
    EXPECT_EQ(loaded.locale, std::nullopt) << "an empty locale is the system language";
    EXPECT_EQ(loaded.deviceName, "   ") << "stored blanks are applied as they are";
    // The state keeps the three blanks, while the notifier's own getter falls back to the host
    // name.
    EXPECT_EQ(notifier.deviceName(), QSysInfo::machineHostName());
    // Only the flag was stored, so the hook gets the default port, 12345, with it.
    EXPECT_EQ(hooks.osc, (std::vector<std::pair<bool, int>>{{true, 12345}}));
    EXPECT_TRUE(hooks.station.empty());
    EXPECT_EQ(hooks.mirror, std::vector<bool>{false}) << "the mirroring hook ends every complete load";
    EXPECT_FALSE(loaded.analyticsEnabled);
    EXPECT_EQ(analyticsChanges, std::vector<bool>{false});
    EXPECT_FALSE(container->read(analyticsProvider)->isEnabled());
}

TEST(Settings, AbsentAnalyticsKeyLeavesAnalyticsOn) {
    PreferenceFile file;
    auto container = file.container();
    int analyticsChanges = 0;
    container->read(analyticsProvider)->setOnEnabledChanged([&](bool) { ++analyticsChanges; });
    loadSettings(*container);
    EXPECT_TRUE(container->read(settingsProvider).analyticsEnabled);
    // An absent key makes no call at all, not a call with true.
    EXPECT_EQ(analyticsChanges, 0);
}

TEST(Settings, LoadStopsAtAValueOfTheWrongType) {
    PreferenceFile file;
    {
        auto store = file.open();
        store->setText("deviceName", "Palco");
        // Text that is no boolean, placed between a good name, which is still applied, and a
        // stored OSC flag, which is not.
        store->setText("stationEnabled", "maybe");
        store->setFlag("oscEnabled", true);
    }
    auto container = file.container();
    loadSettings(*container);
    const AppSettings loaded = container->read(settingsProvider);
    EXPECT_EQ(loaded.deviceName, "Palco");
    EXPECT_FALSE(loaded.stationEnabled);
    EXPECT_FALSE(loaded.oscEnabled) << "steps after the bad value keep their defaults";
}

TEST(Settings, SettersChangeStateCallHooksAndPersist) {
    PreferenceFile file;
    {
        auto container = file.container();
        HookCalls hooks;
        SettingsNotifier& notifier = loadSettings(*container, [&](SettingsNotifier& n) { hooks.installOn(n); });
        // The load has already called the mirroring hook. Assigning in place empties the lists and
        // keeps the address the hooks captured.
        hooks = {};
        notifier.setLocale(Language::es);
        notifier.setDeviceName("  Projetor A  ");
        notifier.setStationEnabled(true);
        notifier.setOsc(true, 9001);
        notifier.setOsc(std::nullopt, 9002);
        notifier.setAnalytics(false);
        notifier.setWirelessMirror(true);

        EXPECT_EQ(notifier.deviceName(), "Projetor A");
        EXPECT_EQ(hooks.station, std::vector<bool>{true});
        EXPECT_EQ(hooks.osc, (std::vector<std::pair<bool, int>>{{true, 9001}, {true, 9002}}))
            << "setOsc with only a port keeps the flag and passes both";
        EXPECT_EQ(hooks.mirror, std::vector<bool>{true});
        EXPECT_FALSE(container->read(analyticsProvider)->isEnabled());
    }

    // The first container is gone, so this state can only come from what the setters wrote,
    // including the name without its outer blanks.
    auto reopened = file.container();
    loadSettings(*reopened);
    AppSettings expected;
    expected.locale = Language::es;
    expected.deviceName = QStringLiteral("Projetor A");
    expected.stationEnabled = true;
    expected.oscEnabled = true;
    expected.oscPort = 9002;
    expected.analyticsEnabled = false;
    expected.wirelessMirror = true;
    EXPECT_EQ(reopened->read(settingsProvider), expected);

    reopened->notifier(settingsProvider).setLocale(std::nullopt);
    EXPECT_FALSE(file.open()->contains("locale")) << "clearing the language removes the key";
}

TEST(Settings, KeysLiveUnderOnePrefixThatTheHostReadsToo) {
    PreferenceFile file;
    auto container = file.container();
    loadSettings(*container).setStationEnabled(true);

    QSettings raw(file.path(), QSettings::IniFormat);
    EXPECT_EQ(raw.value(PreferenceStore::keyPrefix + "stationEnabled").toString(), "true");
    EXPECT_FALSE(file.open()->flag("nativeOutput").has_value()) << "absent: the host takes it as true";
    raw.setValue(PreferenceStore::keyPrefix + "nativeOutput", false);
    // QSettings may hold a change back in memory; without the sync the store opened next could
    // miss it.
    raw.sync();
    EXPECT_EQ(file.open()->flag("nativeOutput"), false);
}

TEST(Settings, AnalyticsAllowedReadsTheStoredChoice) {
    PreferenceFile file;
    EXPECT_TRUE(SettingsNotifier::analyticsAllowed(*file.open()));
    file.open()->setFlag("analyticsEnabled", false);
    EXPECT_FALSE(SettingsNotifier::analyticsAllowed(*file.open()));
    // This replaces the stored false, so the true below comes from the unreadable value and not
    // from an absent key.
    file.open()->setText("analyticsEnabled", "garbled");
    EXPECT_TRUE(SettingsNotifier::analyticsAllowed(*file.open())) << "an unreadable store allows";
}

TEST(Settings, FailedWriteReachesTheCallerAfterTheStateChanged) {
    QTemporaryDir dir;
    // An ordinary file stands where the path needs a folder, so the write fails whatever the
    // user's permissions are.
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto unwritable = std::make_shared<PreferenceStore>(dir.filePath("file/preferences.ini"));
    state::Container container({preferenceStoreProvider.overrideWithValue(unwritable)});
    SettingsNotifier& notifier = loadSettings(container);
    std::vector<bool> station;
    notifier.setOnStationChanged([&](bool enabled) { station.push_back(enabled); });

    // The exception does not undo the change: the new state stays and the hook has fired once, so
    // a caller that catches it must not assume the old value.
    EXPECT_THROW(notifier.setStationEnabled(true), PreferenceStoreError);
    EXPECT_TRUE(container.read(settingsProvider).stationEnabled);
    EXPECT_EQ(station, std::vector<bool>{true});
}

TEST(Settings, CopyWithKeepsAbsentValuesAndClearLocaleWins) {
    const AppSettings base = AppSettings{}.copyWith({.locale = Language::pt, .oscPort = 7000});
    EXPECT_EQ(base.locale, Language::pt);
    EXPECT_EQ(base.oscPort, 7000);
    // An absent locale means keep the old one, so clearing needs its own flag, which wins even
    // with a language given beside it.
    const AppSettings cleared = base.copyWith({.clearLocale = true, .locale = Language::en});
    EXPECT_EQ(cleared.locale, std::nullopt);
    EXPECT_EQ(cleared.oscPort, 7000);
}
