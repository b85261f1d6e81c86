#pragma once

#include <QIcon>
#include <QString>

class QToolButton;
class QWidget;

namespace brivon {

// A borderless icon button of the canvas toolbar that never takes the keyboard focus, so the
// page's keys keep working after a click.
QToolButton* toolbarIconButton(const QIcon& icon, QWidget* parent);
// A toolbar button that opens its menu on a press: an icon button with `tip` when compact, else an
// outlined button with the icon and `text`.
QToolButton* toolbarMenuButton(bool compact, QWidget* parent);
void showMenuButton(QToolButton& button, bool compact, const QIcon& icon, const QString& text, const QString& tip);
// Shows the button's text beside its icon, or the icon alone in a toolbar icon button's width (its
// tooltip then names it).
void showLabel(QToolButton& button, bool shown);
bool labelShown(const QToolButton& button);

}  // namespace brivon
