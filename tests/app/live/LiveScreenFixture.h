#pragma once

// The live screen opened by a navigator on a page stack inside a themed 1280 × 800 host widget,
// in English, over the editor's state with a UI engine whose audio channel the test plays.
#include "LiveAudioTestSupport.h"

#include "l10n/LocalizationScope.h"
#include "live/LiveScreen.h"
#include "shell/Navigator.h"
#include "theme/BrivonTheme.h"

#include <QFuture>
#include <QStackedWidget>

namespace brivon::testing {

class LiveScreenFixture : public LiveAudioFixture {
protected:
    explicit LiveScreenFixture(std::vector<state::Override> extra = {}) : LiveAudioFixture(std::move(extra)) {
        useLanguage("en");
        LocalizationScope::install(host, lookupAppLocalizations("en"));
        buildBrivonTheme().applyTo(host);
        host.resize(1280, 800);
        stack = new QStackedWidget(&host);
        stack->setGeometry(host.rect());
        stack->addWidget(new QWidget);
        navigator.attach(stack);
    }

    // Opens the screen on the navigator and shows it at that size.
    LiveScreen* open(QSize size = {1280, 800}) {
        host.resize(size);
        stack->setGeometry(host.rect());
        closed = LiveScreen::open(navigator, container);
        host.show();
        drainEvents();
        return qobject_cast<LiveScreen*>(stack->currentWidget());
    }

    QWidget host;
    QStackedWidget* stack;
    Navigator navigator;
    QFuture<void> closed;
};

}  // namespace brivon::testing
