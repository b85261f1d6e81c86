/*
 * Builds menu entries out of widgets: rowLayout, iconLabel, twoLines and compactButton supply the
 * pieces of a row, and addRow wraps the finished row in an action of the menu.
 */
#include "MenuRows.h"

#include "ElidedLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <utility>

namespace brivon::menuRows {

namespace {
constexpr int compactIconSize = 16;
}

QLabel* iconLabel(const QIcon& icon, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFixedSize(size, size);
    // Rendered for the parent's pixel ratio: size 24 at ratio 2 asks for 48 device pixels, which
    // keeps the icon sharp. The parent must not be null.
    label->setPixmap(icon.pixmap(QSize(size, size), parent->devicePixelRatioF()));
    return label;
}

QVBoxLayout* twoLines(QWidget* row, const QString& title, const QString& subtitle) {
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    // Equal stretches above and below centre the text, whether one line or two are added.
    lines->addStretch();
    for (const auto& [text, textStyle] : {std::pair{title, "bodyMedium"}, std::pair{subtitle, "caption"}}) {
        if (text.isEmpty()) continue;
        auto* label = new ElidedLabel(text, row);
        label->setProperty("textStyle", QString::fromLatin1(textStyle));
        lines->addWidget(label);
    }
    lines->addStretch();
    // The labels already belong to the row, but the layout has no parent until the caller adds it
    // to another layout.
    return lines;
}

QToolButton* compactButton(const QIcon& icon, const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setProperty("compact", true);
    button->setIcon(icon);
    button->setIconSize(QSize(compactIconSize, compactIconSize));
    button->setAutoRaise(true);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QWidgetAction* addRow(QMenu* menu, const std::function<QWidget*(QWidgetAction*)>& makeRow) {
    auto* action = new QWidgetAction(menu);
    // The action is made before its row so that makeRow can wire the row to it. It takes ownership
    // of the widget, and the menu owns the action.
    action->setDefaultWidget(makeRow(action));
    menu->addAction(action);
    return action;
}

QHBoxLayout* rowLayout(QWidget* row) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, 8, 0);
    layout->setSpacing(12);
    return layout;
}

}  // namespace brivon::menuRows
