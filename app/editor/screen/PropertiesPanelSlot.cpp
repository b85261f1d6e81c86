#include "PropertiesPanelSlot.h"

#include <QWidget>

namespace brivon {

QWidget* makePropertiesPanel(state::Container&, QWidget* parent) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("propertiesPanelSlot"));
    return panel;
}

}  // namespace brivon
