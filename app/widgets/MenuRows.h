#pragma once

#include <QIcon>
#include <QString>

#include <functional>

class QHBoxLayout;
class QLabel;
class QMenu;
class QToolButton;
class QVBoxLayout;
class QWidget;
class QWidgetAction;

namespace brivon {

// Pieces of the editor's menus whose entries are rows (ListRow) with an icon and one or two lines.
namespace menuRows {

inline constexpr int rowHeight = 48;

QLabel* iconLabel(const QIcon& icon, int size, QWidget* parent);
// The title over a grey subtitle, each on one line, in the row's middle; no subtitle when empty.
QVBoxLayout* twoLines(QWidget* row, const QString& title, const QString& subtitle);
// A small flat icon button inside a row.
QToolButton* compactButton(const QIcon& icon, const QString& tip, QWidget* parent);
// The row becomes an entry of the menu; activating it triggers the entry.
QWidgetAction* addRow(QMenu* menu, const std::function<QWidget*(QWidgetAction*)>& makeRow);
// Left 16, right 8, 12 between the pieces.
QHBoxLayout* rowLayout(QWidget* row);

}  // namespace menuRows
}  // namespace brivon
