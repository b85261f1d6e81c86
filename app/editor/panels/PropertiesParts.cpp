/*
 * Builds the small styled widgets shared by the panel's sections: a heading label, a push button
 * and a square icon button. Heading and buttons are returned without text, tooltip or click
 * handler, which the caller sets, and belong to the parent passed in.
 */
#include "PropertiesParts.h"

#include "theme/BrivonIcons.h"
#include "theme/ThemeStyle.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace brivon {

namespace {

constexpr int panelIconSize = 18;

}  // namespace

QLabel* sectionHeading(QWidget* parent) {
    QLabel* heading = styledLabel("overline", parent);
    heading->setContentsMargins(0, 12, 0, 2);
    return heading;
}

QPushButton* panelButton(const QString& icon, const char* variant, QWidget* parent, QRgb iconColour) {
    auto* button = new QPushButton(parent);
    // A style sheet that selects on dynamic properties does not follow later changes by itself, so
    // variant and dense are set while the button is still new.
    button->setProperty("variant", QString::fromLatin1(variant));
    button->setIcon(brivonIcon(icon, iconColour));
    button->setIconSize(QSize(panelIconSize, panelIconSize));
    button->setProperty("dense", true);
    return button;
}

QToolButton* panelIconButton(const QString& icon, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setProperty("iconButton", true);
    button->setIcon(brivonIcon(icon));
    button->setIconSize(QSize(panelIconSize, panelIconSize));
    button->setFixedSize(36, 36);
    return button;
}

}  // namespace brivon
