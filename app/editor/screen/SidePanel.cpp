/*
 * Hosts one panel without margins in a column whose width is fixed to whole pixels.
 */
#include "SidePanel.h"

#include <QVBoxLayout>

#include <cmath>

namespace brivon {

SidePanel::SidePanel(double width, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("sidePanel"));
    // The selector names this object, so the background does not cascade to frames inside the
    // panel.
    setStyleSheet(QStringLiteral("QFrame#sidePanel { background-color: #111114; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setPanelWidth(width);
}

void SidePanel::setPanel(QWidget* panel) {
    panel_ = panel;
    layout()->addWidget(panel_);
}

void SidePanel::setPanelWidth(double width) {
    // Rounds to the nearest pixel: 279.6 becomes 280, where a plain cast would give 279.
    setFixedWidth(static_cast<int>(std::lround(width)));
}

}  // namespace brivon
