/*
 * Two toggle buttons that keep no copy of the mode they show, so there is nothing here to bring in
 * step by hand.
 */
#pragma once

#include "state/Subscription.h"

#include <QWidget>

class QToolButton;

namespace brivon {

class BlackoutButton;

namespace state {
class Container;
}

// The compact test-pattern and BLACKOUT toggles of the timeline's toolbar.
class OutputQuickControls : public QWidget {
    Q_OBJECT

public:
    explicit OutputQuickControls(state::Container& container, QWidget* parent = nullptr);

    QToolButton* testPatternButton() const { return testPattern_; }
    BlackoutButton* blackoutButton() const { return blackout_; }

protected:
    bool event(QEvent* event) override;

private:
    void refresh();

    // Not owned: it must outlive this widget, whose click handlers and refresh() use it.
    state::Container& container_;
    QToolButton* testPattern_;
    BlackoutButton* blackout_;
    state::Subscription modeSubscription_;
    state::Subscription l10nSubscription_;
};

}  // namespace brivon
