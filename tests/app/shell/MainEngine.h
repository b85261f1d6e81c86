#pragma once

// The main engine started at "main" from the app's own entrypoint table, with a test playing the
// host on its display and files channels.
#include "../platform/HostSide.h"

#include "AppEntrypoints.h"
#include "media/MediaStoreNotifier.h"
#include "settings/PreferenceStore.h"
#include "shell/BrivonApp.h"
#include "state/Container.h"
#include "uiengine/UiEngine.h"

#include <QDir>

namespace brivon::testing {

class MainEngine {
public:
    // The language preference the app finds when it starts; none clears it.
    explicit MainEngine(std::optional<QString> locale = QStringLiteral("en")) {
        PreferenceStore preferences;
        if (locale)
            preferences.setText(QStringLiteral("locale"), *locale);
        else
            preferences.remove(QStringLiteral("locale"));
        // Each test starts with no projects in the shared documents folder.
        QDir(documentsFolder() + QStringLiteral("/projects")).removeRecursively();
    }

    void start() {
        engine.run(QString::fromLatin1(ui::mainEntrypoint));
        ASSERT_NE(root(), nullptr);
        // The stored preferences are applied after the first build.
        ASSERT_TRUE(runUntil([&] { return display.callsOf(QStringLiteral("listDisplays")).size() > 0; }));
        drainEvents();
    }

    BrivonApp* root() const { return engine.surface()->findChild<BrivonApp*>(); }
    state::Container& container() const { return root()->container(); }

    ui::UiEngine engine{QStringLiteral("main"), appEntrypoints()};
    HostMethodChannel display{engine.hostMessenger(), QStringLiteral("app.brivon/display")};
    HostMethodChannel files{engine.hostMessenger(), QStringLiteral("app.brivon/files")};
};

}  // namespace brivon::testing
