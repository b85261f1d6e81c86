#pragma once

#include "model/Duration.h"
#include "model/QuadMapping.h"
#include "theme/BrivonColors.h"

#include <QSizeF>

class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

namespace brivon {

// The selected layer as the properties panel shows it: at the playhead, on an output of that size.
struct LayerShown {
    QuadMappingPtr layer;
    Duration time{0};
    // The edited output's resolution.
    QSizeF output;
    bool recording = false;

    // The property's value at the playhead.
    double valueAt(const AnimProp& prop) const { return layer->valueAt(prop, time); }
};

// The muted heading above a section of the panel.
QLabel* sectionHeading(QWidget* parent);

// A push button of the theme's variant ("tonal", "text", "outlined", …) with an icon before its text.
QPushButton* panelButton(const QString& icon, const char* variant, QWidget* parent, QRgb iconColour = brivonColors::icon);

// A small square button with only an icon; its tooltip names it.
QToolButton* panelIconButton(const QString& icon, QWidget* parent);

}  // namespace brivon
