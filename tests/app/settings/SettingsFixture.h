#pragma once

#include "settings/PreferenceStore.h"
#include "settings/SettingsNotifier.h"
#include "state/Container.h"

#include "TestSupport.h"

#include <QTemporaryDir>

#include <memory>

namespace brivon::testing {

// A preference file in a temporary folder, and containers whose engines use it.
class PreferenceFile {
public:
    QString path() const { return dir_.filePath(QStringLiteral("preferences.ini")); }
    std::shared_ptr<PreferenceStore> open() const { return std::make_shared<PreferenceStore>(path()); }
    std::unique_ptr<state::Container> container(std::vector<state::Override> more = {}) const {
        more.push_back(preferenceStoreProvider.overrideWithValue(open()));
        return std::make_unique<state::Container>(std::move(more));
    }

private:
    QTemporaryDir dir_;
};

// Reads the settings holder, lets the caller install hooks, then waits for the load.
template <class InstallHooks>
SettingsNotifier& loadSettings(state::Container& container, InstallHooks install) {
    SettingsNotifier& notifier = container.notifier(settingsProvider);
    install(notifier);
    await(notifier.loaded());
    return notifier;
}

inline SettingsNotifier& loadSettings(state::Container& container) {
    return loadSettings(container, [](SettingsNotifier&) {});
}

}  // namespace brivon::testing
