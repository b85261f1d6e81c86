#pragma once

class QWidget;

namespace brivon {

namespace state {
class Container;
}

// The sheet for adding a layer over the view, and what follows the choice while the view is
// still shown: a blank layer covering the output, or a layer with what the content picker gives.
void showAddLayerSheet(QWidget* view, state::Container& container);

}  // namespace brivon
