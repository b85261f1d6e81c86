#pragma once

#include "CanvasToolbar.h"

#include <QWidget>

namespace brivon {

class CanvasBody;
class ToolPalette;

namespace state {
class Container;
}

// The middle of the editor page in both layouts: the canvas toolbar across the top, below it the
// tool palette beside the canvas body.
class CanvasArea : public QWidget {
    Q_OBJECT

public:
    // The parent must already sit in a view tree with a language. The zoom pivot is the canvas
    // view's centre.
    CanvasArea(state::Container& container, CanvasToolbar::Setup setup, QWidget* parent);
    ~CanvasArea() override;

    CanvasToolbar* toolbar() const { return toolbar_; }
    ToolPalette* palette() const { return palette_; }
    CanvasBody* body() const { return body_; }

private:
    CanvasToolbar* toolbar_;
    ToolPalette* palette_;
    CanvasBody* body_;
};

}  // namespace brivon
