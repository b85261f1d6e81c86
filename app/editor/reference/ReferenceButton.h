#pragma once

#include "ReferenceMenu.h"
#include "state/Subscription.h"

#include <QMetaObject>
#include <QToolButton>

#include <optional>

namespace brivon {

namespace state {
class Container;
}

// The canvas toolbar's button of the reference menu: its 20-pixel icon follows the camera link
// and the edited output's photo (ReferenceMenu::buttonLook), its tooltip the language.
class ReferenceButton : public QToolButton {
    Q_OBJECT

public:
    explicit ReferenceButton(state::Container& container, QWidget* parent = nullptr);
    ~ReferenceButton() override;

    ReferenceMenu* referenceMenu() const { return menu_; }

protected:
    bool event(QEvent* event) override;

private:
    void refresh();

    state::Container& container_;
    ReferenceMenu* menu_;
    state::Subscription sceneSubscription_;
    state::Subscription l10nSubscription_;
    QMetaObject::Connection linkChanges_;
    // The icon is made again only for a new look: the link changes with every live frame.
    std::optional<ReferenceMenu::ButtonLook> shownLook_;
};

}  // namespace brivon
