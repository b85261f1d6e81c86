#pragma once

#include <functional>

class QWidget;

namespace brivon {

namespace state {
class Container;
}

// The properties panel for the editor's right column and its sheet. Tab past its last control
// calls `tabExit`; without one the focus goes round the panel.
QWidget* makePropertiesPanel(state::Container& container, QWidget* parent, std::function<void()> tabExit = {});

}  // namespace brivon
