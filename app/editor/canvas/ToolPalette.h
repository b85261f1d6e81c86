#pragma once

#include "show/CanvasTool.h"
#include "state/Subscription.h"

#include <QFrame>

#include <map>
#include <vector>

class QMenu;
class QToolButton;

namespace brivon {

class PaletteButton;

namespace state {
class Container;
}

// The vertical strip of tool buttons at the canvas area's left edge: select, hand, shape (with
// its kind picker on a long press or a secondary click), pen, text, mask (with something
// selected), then undo and redo. 44 pixels wide; scrolls when the area is too short.
class ToolPalette : public QFrame {
    Q_OBJECT

public:
    static constexpr int paletteWidth = 44;
    static constexpr int pickerOffset = 90;

    explicit ToolPalette(state::Container& container, QWidget* parent = nullptr);
    ~ToolPalette() override;

    // The shape kind picker, beside the palette's right edge; it deletes itself when closed.
    QMenu* pickShapeKind();

    QToolButton* toolButton(CanvasTool tool) const;
    QToolButton* undoButton() const;
    QToolButton* redoButton() const;

private:
    void refresh();

    state::Container& container_;
    std::map<CanvasTool, PaletteButton*> tools_;
    PaletteButton* undo_;
    PaletteButton* redo_;
    std::vector<state::Subscription> subscriptions_;
};

}  // namespace brivon
