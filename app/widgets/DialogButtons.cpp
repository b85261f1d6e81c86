/*
 * Supplies the shared pieces of a dialog: the action row, the column with its heading, and a
 * prompt layout that joins both around one field.
 */
#include "DialogButtons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace brivon {

DialogButtons makeDialogButtons(QDialog& dialog, const QString& cancelText, const QString& confirmText) {
    auto* cancel = new QPushButton(cancelText, &dialog);
    cancel->setProperty("variant", QStringLiteral("text"));
    // Buttons in a dialog are auto-default unless told otherwise; with that off, a focused Cancel
    // does not take Enter from the confirming button.
    cancel->setAutoDefault(false);
    auto* confirm = new QPushButton(confirmText, &dialog);
    confirm->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    // Made without a parent: the row gets its owner when the caller adds it to the dialog's
    // layout.
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch();
    row->addWidget(cancel);
    row->addWidget(confirm);
    return {row, cancel, confirm};
}

QVBoxLayout* beginDialogColumn(QDialog& dialog, const QString& title, int spacing) {
    // Installs itself as the dialog's layout, so call it once per dialog.
    auto* column = new QVBoxLayout(&dialog);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(spacing);
    auto* heading = new QLabel(title, &dialog);
    heading->setProperty("textStyle", QStringLiteral("titleMedium"));
    column->addWidget(heading);
    return column;
}

void layOutPrompt(QDialog& dialog, const QString& title, QWidget& field, const DialogButtons& buttons) {
    QVBoxLayout* layout = beginDialogColumn(dialog, title, 16);
    layout->addWidget(&field);
    layout->addLayout(buttons.row);
}

}  // namespace brivon
