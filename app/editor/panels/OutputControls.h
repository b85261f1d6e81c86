#pragma once

#include "state/Subscription.h"

#include <QMetaObject>
#include <QWidget>

class QToolButton;

namespace brivon {

class BlackoutButton;
class ConnectionDot;
class FitTextButton;

namespace state {
class Container;
}

// The transport bar of the narrow editor: whether any output is shown, PLAY or PAUSE, the test
// pattern and BLACKOUT, between the two buttons the layout may give (each in a 64 × 64 square).
class OutputControls : public QWidget {
    Q_OBJECT

public:
    static constexpr int barHeight = 64;

    OutputControls(state::Container& container, QWidget* leading = nullptr, QWidget* trailing = nullptr,
                   QWidget* parent = nullptr);
    ~OutputControls() override;

    ConnectionDot* dot() const { return dot_; }
    FitTextButton* transportButton() const { return transport_; }
    QToolButton* testPatternButton() const { return testPattern_; }
    BlackoutButton* blackoutButton() const { return blackout_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    state::Container& container_;
    ConnectionDot* dot_;
    FitTextButton* transport_;
    QToolButton* testPattern_;
    BlackoutButton* blackout_;
    state::Subscription modeSubscription_;
    state::Subscription playbackSubscription_;
    state::Subscription l10nSubscription_;
    QMetaObject::Connection displayConnection_;
    bool playing_ = false;
};

}  // namespace brivon
