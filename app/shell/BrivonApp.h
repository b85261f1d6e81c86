#pragma once

#include "l10n/Language.h"
#include "l10n/ToolkitTranslations.h"
#include "state/Subscription.h"

#include <QWidget>

#include <optional>

class QStackedWidget;

namespace brivon {

class AuthGate;

namespace state {
class Container;
}

// The main engine's root view: the theme, the language in effect (the settings' choice, else the
// system's, else English) as the localisation scope of every view below it, as the engine's L10n
// and for the toolkit's own texts, the navigator and the sign-in gate in front of the home page.
// It keeps the station synchronisation service alive and shows the station's render screen when a desk
// starts sending states while no output is connected.
class BrivonApp : public QWidget {
    Q_OBJECT

public:
    explicit BrivonApp(state::Container& container, QWidget* parent = nullptr);
    ~BrivonApp() override;

    state::Container& container() const { return container_; }
    Language language() const { return language_; }

signals:
    // The end of the first frame the root view painted.
    void firstFramePainted();

protected:
    bool event(QEvent* event) override;

private:
    void applyLanguage(std::optional<Language> chosen);

    state::Container& container_;
    QStackedWidget* navigator_;
    AuthGate* gate_;
    Language language_ = Language::en;
    ToolkitTranslations toolkitTranslations_;
    bool painted_ = false;
    state::Subscription netSync_;
    state::Subscription renderState_;
    state::Subscription settings_;
};

}  // namespace brivon
