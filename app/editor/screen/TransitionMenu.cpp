/*
 * Shows the edited scene's transition time on a toolbar button and offers the presets in its menu.
 * The button's label follows the scene and the language through two subscriptions, while the
 * entries are rebuilt each time the menu is about to open. A chosen entry goes to the scene's
 * notifier, and the label changes when editorSceneProvider reports the new scene.
 */
#include "TransitionMenu.h"

#include "ToolbarButton.h"
#include "ToolbarFigures.h"
#include "show/DerivedScenes.h"
#include "show/SceneNotifier.h"
#include "l10n/AppLocalizations.h"
#include "l10n/L10n.h"
#include "l10n/LocalizationScope.h"
#include "net/NetGuard.h"
#include "state/Container.h"
#include "theme/BrivonIcons.h"

#include <QMenu>
#include <QToolButton>

namespace brivon {

TransitionMenu::TransitionMenu(state::Container& container, bool compact, QWidget* parent)
    : QObject(parent), container_(container), compact_(compact) {
    button_ = toolbarMenuButton(compact, parent);
    button_->setObjectName(QStringLiteral("transitionMenu"));
    // The entries are made on opening, so they need no update while the menu is closed.
    connect(button_->menu(), &QMenu::aboutToShow, this, &TransitionMenu::fill);
    sceneSubscription_ = container_.listen(editorSceneProvider, [this](const auto&) { refresh(); });
    l10nSubscription_ = container_.listen(l10nProvider, [this](const auto&) { refresh(); });
    // Gives the button its first icon and text without waiting for a change.
    refresh();
}

TransitionMenu::~TransitionMenu() = default;

void TransitionMenu::refresh() {
    const auto l10n = LocalizationScope::nearest(button_);
    // Without a localization scope around the button there is no text to show, so it keeps what it
    // has until a later refresh.
    if (!l10n) return;
    const QString label = toolbarFigures::transitionText(container_.read(editorSceneProvider)->transition, *l10n);
    showMenuButton(*button_, compact_, brivonIcon(QStringLiteral("animation")), label, l10n->transitionTooltip(label));
}

QMenu* TransitionMenu::fill() {
    QMenu* menu = button_->menu();
    // Deletes the entries of the previous opening along with their connections; without it the
    // presets would pile up.
    menu->clear();
    const auto l10n = AppLocalizations::of(button_);
    const Duration current = container_.read(editorSceneProvider)->transition;
    for (const int ms : toolbarFigures::transitionPresetsMs) {
        const Duration time = std::chrono::milliseconds(ms);
        QAction* item = menu->addAction(transitionLabel(time, *l10n));
        item->setCheckable(true);
        // A time that is no preset, such as 750 ms, leaves all entries unchecked, while the button
        // still reads "750 ms".
        item->setChecked(current == time);
        connect(item, &QAction::triggered, this, [this, time] {
            guarded("[editor]", [&] { container_.notifier(sceneProvider).setTransition(time); });
        });
    }
    return menu;
}

}  // namespace brivon
