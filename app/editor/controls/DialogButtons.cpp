/*
 * Builds the button row and the simple column layout for prompts, with the dialog as parent of the
 * widgets made here.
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
    // Push buttons in a dialog are auto-default, so with the focus here Enter would cancel instead
    // of confirming.
    cancel->setAutoDefault(false);
    auto* confirm = new QPushButton(confirmText, &dialog);
    confirm->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    // Has no parent until it is added to a layout, as layOutPrompt does.
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch();
    row->addWidget(cancel);
    row->addWidget(confirm);
    return {row, cancel, confirm};
}

void layOutPrompt(QDialog& dialog, const QString& title, QWidget& field, const DialogButtons& buttons) {
    auto* heading = new QLabel(title, &dialog);
    heading->setProperty("textStyle", QStringLiteral("titleMedium"));
    // Installs itself on the dialog, which must not have a layout yet; adding the field also makes
    // it the dialog's child.
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(16);
    layout->addWidget(heading);
    layout->addWidget(&field);
    layout->addLayout(buttons.row);
}

}  // namespace brivon
