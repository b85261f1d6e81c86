#pragma once

class QWidget;

namespace brivon {

namespace state {
class Container;
}

// The properties panel for the editor's right column and its sheet.
QWidget* makePropertiesPanel(state::Container& container, QWidget* parent);

}  // namespace brivon
