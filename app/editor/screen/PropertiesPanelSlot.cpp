/*
 * Lets callers create the panel as a plain QWidget, without depending on the PropertiesPanel
 * class.
 */
#include "PropertiesPanelSlot.h"

#include "editor/panels/PropertiesPanel.h"

namespace brivon {

QWidget* makePropertiesPanel(state::Container& container, QWidget* parent, std::function<void()> tabExit) {
    auto* panel = new PropertiesPanel(container, parent);
    panel->setTabExit(std::move(tabExit));
    return panel;
}

}  // namespace brivon
