#pragma once

#include <QString>

class QDialog;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace brivon {

// The action row of the editor's dialogs: a text button that rejects the dialog, then the default
// button, both at the right. The caller decides what the default button does.
struct DialogButtons {
    QHBoxLayout* row;
    QPushButton* cancel;
    QPushButton* confirm;
};

DialogButtons makeDialogButtons(QDialog& dialog, const QString& cancelText, const QString& confirmText);

// A dialog's column: 24 pixels from its sides and top, 16 from its bottom, its rows `spacing`
// apart under the title as a heading.
QVBoxLayout* beginDialogColumn(QDialog& dialog, const QString& title, int spacing);

// A prompt's layout: its title as a heading, the field below it, the action row at the bottom.
void layOutPrompt(QDialog& dialog, const QString& title, QWidget& field, const DialogButtons& buttons);

}  // namespace brivon
