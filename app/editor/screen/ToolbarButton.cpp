/*
 * Builds the toolbar's buttons and switches them between icon-only and labelled form.
 * toolbarMenuButton sets up shape and menu, and showMenuButton supplies the icon and texts, which
 * may change later. The tool button style doubles as the record of whether the label is shown, so
 * labelShown needs no state of its own.
 */
#include "ToolbarButton.h"

#include "StayOpenMenu.h"
#include "theme/ThemeStyle.h"

#include <QMenu>
#include <QToolButton>

namespace brivon {

namespace {

constexpr int iconButtonSize = 36;

}  // namespace

QToolButton* toolbarIconButton(const QIcon& icon, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setProperty("iconButton", true);
    button->setIcon(icon);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(iconButtonSize, iconButtonSize);
    return button;
}

QToolButton* toolbarMenuButton(bool compact, QWidget* parent) {
    auto* button = new QToolButton(parent);
    // Exactly one of the two style properties is set, and it stays unset for the other form.
    button->setProperty(compact ? "iconButton" : "outlined", true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setAutoRaise(compact);
    if (compact) {
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setFixedSize(iconButtonSize, iconButtonSize);
    } else {
        showLabel(*button, true);
    }
    // setMenu does not take ownership; the button as parent is what deletes the menu.
    button->setMenu(new StayOpenMenu(button));
    return button;
}

void showMenuButton(QToolButton& button, bool compact, const QIcon& icon, const QString& text, const QString& tip) {
    button.setIcon(icon);
    button.setText(text);
    // Only the compact form needs a tooltip, since the other carries its text; the accessible name
    // is set in both cases.
    button.setToolTip(compact ? tip : QString());
    button.setAccessibleName(compact ? tip : text);
}

void showLabel(QToolButton& button, bool shown) {
    button.setToolButtonStyle(shown ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    if (shown) {
        // setFixedWidth sets both minimum and maximum, so both are lifted here; otherwise a button
        // once reduced to its icon would stay 36 pixels wide.
        button.setMinimumWidth(0);
        button.setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        button.setFixedWidth(iconButtonSize);
    }
    // The theme takes the right padding off a label: Qt's size hint already leaves air after it.
    setStyleProperty(button, "labelBesideIcon", shown);
}

bool labelShown(const QToolButton& button) {
    return button.toolButtonStyle() == Qt::ToolButtonTextBesideIcon;
}

}  // namespace brivon
