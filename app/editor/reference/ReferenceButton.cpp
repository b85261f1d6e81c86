/*
 * Keeps a tool button's icon and texts in step with the program's state. Scene changes, language
 * changes, the camera link's signal and a new parent lead to refresh(), which asks ReferenceMenu
 * for the look and sets the texts from the nearest language scope.
 */
#include "ReferenceButton.h"

#include "ReferenceMenu.h"
#include "show/DerivedScenes.h"
#include "l10n/AppLocalizations.h"
#include "l10n/L10n.h"
#include "l10n/LocalizationScope.h"
#include "net/CameraLink.h"
#include "state/Container.h"
#include "theme/BrivonIcons.h"

#include <QEvent>

namespace brivon {

namespace {
constexpr int referenceButtonIconSize = 20;
}

ReferenceButton::ReferenceButton(state::Container& container, QWidget* parent)
    : QToolButton(parent), container_(container), menu_(new ReferenceMenu(container, this)) {
    setProperty("iconButton", true);
    setIconSize(QSize(referenceButtonIconSize, referenceButtonIconSize));
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setMenu(menu_);
    sceneSubscription_ = container_.listen(editorSceneProvider, [this](const ScenePtr&) { refresh(); });
    l10nSubscription_ = container_.listen(l10nProvider, [this](const auto&) { refresh(); });
    linkChanges_ = connect(container_.read(cameraLinkProvider).get(), &CameraLink::changed, this, &ReferenceButton::refresh);
    refresh();
}

// Cut here while the members still exist; QObject's own cleanup would come after shownLook_ and
// the subscriptions are destroyed.
ReferenceButton::~ReferenceButton() {
    disconnect(linkChanges_);
}

bool ReferenceButton::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) refresh();
    return QToolButton::event(event);
}

void ReferenceButton::refresh() {
    ReferenceMenu::ButtonLook look = ReferenceMenu::buttonLook(container_);
    // shownLook_ starts empty, which differs from a real look, so the first refresh sets the icon.
    if (look != shownLook_) {
        setIcon(brivonIcon(look.icon, look.colour));
        shownLook_ = std::move(look);
    }
    // Not yet in a view tree, the button has no language; it takes one once placed.
    if (const auto l10n = LocalizationScope::nearest(this)) {
        setToolTip(l10n->referenceMenuTooltip());
        setAccessibleName(l10n->referenceMenuTooltip());
    }
}

}  // namespace brivon
