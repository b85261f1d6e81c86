#pragma once

#include "TransformAction.h"
#include "show/TransformMode.h"
#include "state/Subscription.h"

#include <QFrame>

#include <map>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace brivon {

namespace state {
class Container;
}

// Floats over the canvas while the select tool works on an unlocked layer: the six transform
// mode chips, the six transform actions and the current handle mode, in one row that scrolls
// sideways when it does not fit. Hidden (taking no space) otherwise.
class TransformBar : public QFrame {
    Q_OBJECT

public:
    // Mode chips carry an icon from this window width on.
    static constexpr int iconWindowWidth = 700;

    explicit TransformBar(state::Container& container, QWidget* parent = nullptr);
    ~TransformBar() override;

    // Whether the tool, the selection and the scene let the bar show.
    bool wanted() const;
    // The canvas shows the bar only in the normal output mode.
    void setAllowed(bool allowed);
    // The width of the window the bar is shown in; decides the chips' icons.
    void setWindowWidth(int width);
    // The bar's size for the room the canvas gives it, at most `available` wide.
    QSize sizeFor(int available) const;

    QPushButton* modeChip(TransformMode mode) const { return chips_.at(mode); }
    QToolButton* actionButton(TransformAction action) const { return actions_.at(action); }
    QLabel* modeText() const { return modeText_; }

signals:
    // The bar appeared, disappeared or changed its size.
    void layoutChanged();

private:
    void refresh();

    state::Container& container_;
    QScrollArea* scroll_;
    QWidget* row_;
    std::map<TransformMode, QPushButton*> chips_;
    std::map<TransformAction, QToolButton*> actions_;
    QLabel* modeText_;
    int windowWidth_ = 0;
    bool allowed_ = true;
    std::vector<state::Subscription> subscriptions_;
};

}  // namespace brivon
