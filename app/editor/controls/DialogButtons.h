#pragma once

#include <QString>

class QDialog;
class QHBoxLayout;
class QPushButton;

namespace brivon {

// The action row of the editor's dialogs: a text button that rejects the dialog, then the default
// button, both at the right. The caller decides what the default button does.
struct DialogButtons {
    QHBoxLayout* row;
    QPushButton* cancel;
    QPushButton* confirm;
};

DialogButtons makeDialogButtons(QDialog& dialog, const QString& cancelText, const QString& confirmText);

}  // namespace brivon
