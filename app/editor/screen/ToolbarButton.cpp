#include "ToolbarButton.h"

#include "StayOpenMenu.h"

#include <QMenu>
#include <QToolButton>

namespace brivon {

QToolButton* toolbarIconButton(const QIcon& icon, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setProperty("iconButton", true);
    button->setIcon(icon);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(36, 36);
    return button;
}

QToolButton* toolbarMenuButton(bool compact, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setProperty(compact ? "iconButton" : "outlined", true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setAutoRaise(compact);
    button->setToolButtonStyle(compact ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    if (compact) button->setFixedSize(36, 36);
    button->setMenu(new StayOpenMenu(button));
    return button;
}

void showMenuButton(QToolButton& button, bool compact, const QIcon& icon, const QString& text, const QString& tip) {
    button.setIcon(icon);
    button.setText(text);
    button.setToolTip(compact ? tip : QString());
    button.setAccessibleName(compact ? tip : text);
}

}  // namespace brivon
