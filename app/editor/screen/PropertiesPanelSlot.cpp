#include "PropertiesPanelSlot.h"

#include "editor/panels/PropertiesPanel.h"

namespace brivon {

QWidget* makePropertiesPanel(state::Container& container, QWidget* parent) {
    return new PropertiesPanel(container, parent);
}

}  // namespace brivon
