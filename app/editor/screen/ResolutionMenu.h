#pragma once

#include "state/Subscription.h"

#include <QObject>
#include <QSize>

class QMenu;
class QToolButton;

namespace brivon {

namespace state {
class Container;
}

// The canvas toolbar's resolution menu of the edited output: the connected projector's size, the
// presets (the current one checked) and "Custom…". It fills its menu as it opens.
class ResolutionMenu : public QObject {
    Q_OBJECT

public:
    ResolutionMenu(state::Container& container, bool compact, QWidget* parent);
    ~ResolutionMenu() override;

    QToolButton* button() const { return button_; }
    // Fills the menu as it would open now.
    QMenu* fill();
    // The custom-resolution dialog; sets the size when it is applied, even once the menu is gone.
    void custom();

private:
    void refresh();
    static void setResolution(state::Container& container, const QSize& size);

    state::Container& container_;
    const bool compact_;
    QToolButton* button_;
    state::Subscription sceneSubscription_;
    state::Subscription l10nSubscription_;
};

}  // namespace brivon
