#pragma once

// A station open on loopback and a control showing its remote screen in a themed page stack, in
// English; the editor the control opens is a plain label.
#include "SyncTestSupport.h"

#include "stations/EditorPageFactory.h"
#include "stations/RemoteScreen.h"
#include "shell/Navigator.h"
#include "theme/BrivonTheme.h"

#include <QLabel>
#include <QStackedWidget>

namespace brivon::testing {

class RemoteScreenFixture : public ::testing::Test {
protected:
    void SetUp() override {
        for (SyncEngine* engine : {&station, &control})
            engine->container().notifier(l10nProvider).setCurrent(lookupAppLocalizations("en"));
        station.openStation();
        buildBrivonTheme().applyTo(pages);
        pages.resize(1280, 800);
        pages.addWidget(new QWidget);
        pages.show();
        control.container().read(navigatorKeyProvider)->attach(&pages);
        control.container().notifier(editorPageFactoryProvider).set([this](state::Container&) -> QWidget* {
            ++editorsOpened;
            return new QLabel(QStringLiteral("editor"));
        });
        RemoteScreen::open(control.container());
        screen = qobject_cast<RemoteScreen*>(pages.currentWidget());
        ASSERT_NE(screen, nullptr);
    }
    void TearDown() override { control.container().read(navigatorKeyProvider)->detach(); }

    // Saved only when BRIVON_SCREENSHOT_DIR names a folder.
    void saveScreenshot(const QString& name) {
        const QString folder = qEnvironmentVariable("BRIVON_SCREENSHOT_DIR");
        if (!folder.isEmpty()) pages.grab().save(folder + u'/' + name);
    }

    SyncEngine station;
    SyncEngine control;
    QStackedWidget pages;
    RemoteScreen* screen = nullptr;
    int editorsOpened = 0;
};

}  // namespace brivon::testing
