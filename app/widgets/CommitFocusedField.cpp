#include "CommitFocusedField.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace brivon {

void commitFocusedField() {
    QWidget* focus = QApplication::focusWidget();
    // A field of an inactive window lost the focus, and submitted, when the window did.
    if (!focus) return;
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QAbstractSpinBox*>(focus) || qobject_cast<QTextEdit*>(focus) ||
        qobject_cast<QPlainTextEdit*>(focus))
        focus->clearFocus();
}

}  // namespace brivon
