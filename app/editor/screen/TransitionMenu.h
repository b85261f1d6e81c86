#pragma once

#include "state/Subscription.h"

#include <QObject>

class QMenu;
class QToolButton;

namespace brivon {

namespace state {
class Container;
}

// The canvas toolbar's menu of the scene's transition time between cues: the four presets, the
// current one checked.
class TransitionMenu : public QObject {
    Q_OBJECT

public:
    TransitionMenu(state::Container& container, bool compact, QWidget* parent);
    ~TransitionMenu() override;

    QToolButton* button() const { return button_; }
    QMenu* fill();

private:
    void refresh();

    state::Container& container_;
    const bool compact_;
    QToolButton* button_;
    state::Subscription sceneSubscription_;
    state::Subscription l10nSubscription_;
};

}  // namespace brivon
