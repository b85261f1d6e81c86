#include "BrivonApp.h"

#include "Navigator.h"
#include "signin/AuthGate.h"
#include "home/ProjectsScreen.h"
#include "l10n/AppLocalizationsDelegate.h"
#include "l10n/FixedTexts.h"
#include "l10n/L10n.h"
#include "l10n/LocalizationScope.h"
#include "net/NetSync.h"
#include "stations/RenderScreen.h"
#include "net/RenderStateNotifier.h"
#include "platform/DisplayProvider.h"
#include "settings/SettingsNotifier.h"
#include "theme/BrivonTheme.h"
#include "widgets/DialogHome.h"

#include <QEvent>
#include <QLocale>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace brivon {

BrivonApp::BrivonApp(state::Container& container, QWidget* parent) : QWidget(parent), container_(container) {
    setWindowTitle(fixedTexts::productName);
    buildBrivonTheme().applyTo(*this);
    // Dialogs opened outside the navigator's pages stand here, in the theme and the language.
    DialogHome::install(*this);

    // The display channel starts with the root view: the host learns the media root, and the
    // outputs follow the screens from then on.
    container_.read(displayProvider);
    // Watching it is what keeps the station service alive for the run.
    netSync_ = container_.listen(netSyncProvider, [](const auto&) {});
    renderState_ = container_.listen(renderStateProvider, [this](const auto& previous, const auto& next) {
        if (previous || !next) return;
        if (!container_.read(displayProvider)->isConnected())
            RenderScreen::push(container_);
    });
    settings_ = container_.listen(
        settingsProvider, [this](const AppSettings& settings) { applyLanguage(settings.locale); }, true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    navigator_ = new QStackedWidget(this);
    layout->addWidget(navigator_);
    container_.read(navigatorKeyProvider)->attach(navigator_);
    gate_ = new AuthGate(
        container_, [](state::Container& container, QWidget* parent) { return new ProjectsScreen(container, parent); },
        navigator_);
    navigator_->addWidget(gate_);
}

BrivonApp::~BrivonApp() {
    container_.read(navigatorKeyProvider)->detach();
}

void BrivonApp::applyLanguage(std::optional<Language> chosen) {
    language_ = resolveLanguage(chosen, QLocale::system().uiLanguages());
    const QString code = languageCode(language_);
    setLocale(QLocale(code));
    toolkitTranslations_.apply(language_);
    const auto inEffect = LocalizationScope::nearest(this);
    if (!inEffect || inEffect->language() != language_)
        LocalizationScope::install(*this, AppLocalizationsDelegate().load(code).result());
    // Code without a view reads the same set as the views.
    L10n& l10n = container_.notifier(l10nProvider);
    const auto localizations = AppLocalizations::of(this);
    if (l10n.state() != localizations) l10n.setCurrent(localizations);
}

bool BrivonApp::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Paint && !painted_) {
        painted_ = true;
        // Once the paint that is under way has ended.
        QTimer::singleShot(0, this, &BrivonApp::firstFramePainted);
    }
    return handled;
}

}  // namespace brivon
