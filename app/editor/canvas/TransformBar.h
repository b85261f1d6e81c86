#pragma once

#include "TransformAction.h"
#include "show/TransformMode.h"
#include "state/Subscription.h"

#include <QFrame>

#include <map>
#include <vector>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace brivon {

namespace state {
class Container;
}

// Floats over the canvas while the select tool works on an unlocked layer: the six transform
// mode chips, the six transform actions and the current handle mode, in one row. Where the row
// is too long for the canvas, the chips show only their icons (their tooltips name the modes),
// then the handle mode goes under them; past that the row scrolls sideways. Hidden (taking no
// space) otherwise.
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
    // Arranges the bar for the room the canvas gives it and returns its size, at most `available`
    // wide.
    QSize sizeFor(int available);

    QPushButton* modeChip(TransformMode mode) const { return chips_.at(mode); }
    QToolButton* actionButton(TransformAction action) const { return actions_.at(action); }
    QLabel* modeText() const { return modeText_; }

signals:
    // The bar appeared, disappeared or changed its size.
    void layoutChanged();

private:
    void refresh();
    // Chips with their labels or only their icons; the handle mode after the actions or under them.
    void arrange(bool chipLabels, bool modeBelow);

    state::Container& container_;
    QScrollArea* scroll_;
    QWidget* row_;
    QVBoxLayout* lines_;
    QHBoxLayout* controls_;
    std::map<TransformMode, QPushButton*> chips_;
    std::map<TransformAction, QToolButton*> actions_;
    QLabel* modeText_;
    int windowWidth_ = 0;
    bool chipLabels_ = true;
    bool modeBelow_ = false;
    bool allowed_ = true;
    std::vector<state::Subscription> subscriptions_;
};

}  // namespace brivon
