/*
 * Shows the first output's resolution on a toolbar button and offers other sizes in its menu.
 * refresh() keeps the button's label in step with the scene and the language, while fill()
 * rebuilds the entries at each opening. Every choice, whether projector size, preset or custom,
 * ends in setResolution, which writes to the scene notifier; the change then comes back through
 * the scene subscription and updates the label.
 */
#include "ResolutionMenu.h"

#include "CustomResolutionDialog.h"
#include "ToolbarButton.h"
#include "ToolbarFigures.h"
#include "show/DerivedScenes.h"
#include "show/SceneNotifier.h"
#include "l10n/AppLocalizations.h"
#include "l10n/L10n.h"
#include "l10n/LocalizationScope.h"
#include "net/NetGuard.h"
#include "platform/DisplayProvider.h"
#include "state/Container.h"
#include "theme/BrivonIcons.h"
#include "widgets/DialogHome.h"
#include "widgets/ModalDialog.h"

#include <QMenu>
#include <QToolButton>

namespace brivon {

ResolutionMenu::ResolutionMenu(state::Container& container, bool compact, QWidget* parent)
    : QObject(parent), container_(container), compact_(compact) {
    // The button belongs to the parent widget rather than to this object, which only fills and
    // labels it.
    button_ = toolbarMenuButton(compact, parent);
    button_->setObjectName(QStringLiteral("resolutionMenu"));
    connect(button_->menu(), &QMenu::aboutToShow, this, &ResolutionMenu::fill);
    sceneSubscription_ = container_.listen(editorSceneProvider, [this](const auto&) { refresh(); });
    l10nSubscription_ = container_.listen(l10nProvider, [this](const auto&) { refresh(); });
    refresh();
}

ResolutionMenu::~ResolutionMenu() = default;

void ResolutionMenu::refresh() {
    const auto l10n = LocalizationScope::nearest(button_);
    // Needs a scene with at least one output, since front() on an empty list is undefined; fill()
    // and custom() rely on the same.
    const QSizeF size = container_.read(editorSceneProvider)->outputs.front()->resolution;
    const QString label = toolbarFigures::resolutionText(size);
    showMenuButton(*button_, compact_, brivonIcon(QStringLiteral("aspect-ratio")), label,
                   l10n ? l10n->resolutionTooltip(label) : label);
}

QMenu* ResolutionMenu::fill() {
    QMenu* menu = button_->menu();
    menu->clear();
    const auto l10n = AppLocalizations::of(button_);
    const QSizeF current = container_.read(editorSceneProvider)->outputs.front()->resolution;
    // The projector entry appears only when the display yields a pixel size. That size is captured
    // now, so the click applies exactly what the entry's text says.
    if (const auto projector = toolbarFigures::projectorPixels(container_.read(displayProvider)->display())) {
        QAction* item = menu->addAction(brivonIcon(QStringLiteral("cast"), brivonColors::success),
                                        l10n->useFromProjector(toolbarFigures::resolutionText(QSizeF(*projector))));
        connect(item, &QAction::triggered, this, [this, size = *projector] { setResolution(container_, size); });
    }
    for (const auto& preset : toolbarFigures::resolutionPresets) {
        QAction* item = menu->addAction(QString::fromUtf8(preset.label));
        item->setCheckable(true);
        // Both width and height must match, so a current size of 1920 × 1000 leaves a 1920 × 1080
        // entry unticked.
        item->setChecked(current == QSizeF(preset.width, preset.height));
        const QSize size(preset.width, preset.height);
        connect(item, &QAction::triggered, this, [this, size] { setResolution(container_, size); });
    }
    QAction* customItem = menu->addAction(l10n->resolutionCustomItem());
    // The dialog opens once the menu has closed.
    connect(customItem, &QAction::triggered, this, [this] { QMetaObject::invokeMethod(this, &ResolutionMenu::custom, Qt::QueuedConnection); });
    return menu;
}

// Starts the dialog from the current size and changes the scene only if it is accepted.
void ResolutionMenu::custom() {
    const QSizeF current = container_.read(editorSceneProvider)->outputs.front()->resolution;
    // The dialog stands over the page: a relayout may replace this menu while it waits, so
    // nothing of the menu is read after it.
    state::Container& container = container_;
    ModalDialog<CustomResolutionDialog> dialog(new CustomResolutionDialog(current, DialogHome::of(button_)));
    if (dialog.accepted()) setResolution(container, dialog->chosen());
}

// Works only on its arguments, not on container_, because custom() calls it at a point where this
// menu may already be gone.
void ResolutionMenu::setResolution(state::Container& container, const QSize& size) {
    guarded("[editor]", [&] { container.notifier(sceneProvider).setResolution(QSizeF(size)); });
}

}  // namespace brivon
