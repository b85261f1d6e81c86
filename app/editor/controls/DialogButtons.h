#pragma once

#include <QString>

class QDialog;
class QHBoxLayout;
class QPushButton;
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

// A prompt's layout: its title as a heading, the field below it, the action row at the bottom.
void layOutPrompt(QDialog& dialog, const QString& title, QWidget& field, const DialogButtons& buttons);

}  // namespace brivon
