#pragma once

#include "TransformAction.h"
#include "show/TransformMode.h"

#include <QPoint>

class QMenu;
class QWidget;

namespace brivon {

namespace state {
class Container;
}

// The transform modes and one-shot transforms of the selected layer, shared by the transform
// bar and the canvas's context menu.
class TransformCommands {
public:
    explicit TransformCommands(state::Container& container) : container_(container) {}

    // Sets the mode; mesh also gives a selected quad or ellipse without a mesh a flat 3 × 3 one.
    void selectMode(TransformMode mode);

    // Quarter and half turns in output-pixel proportions, mirror images and reset to the
    // bounding rectangle, on the selected unlocked layer as shown at the playhead. A reset of an
    // outline without four vertices makes it the quad of its bounding rectangle in one step,
    // its vertex keyframes dropped.
    void apply(TransformAction action);

    // A pop-up menu over `parent` (a view under a localisation scope) at the global position: the
    // modes (the current one checked), a divider and the actions. It deletes itself when closed.
    QMenu* showMenu(QWidget* parent, const QPoint& globalPosition);

private:
    state::Container& container_;
};

}  // namespace brivon
