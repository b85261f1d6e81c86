/*
 * Holds what the timeline edit dialogs share: the modal frame with its title, and the button row
 * that records how the dialog was closed.
 */
#include "EditButtons.h"

#include "widgets/DialogButtons.h"
#include "l10n/AppLocalizations.h"

#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>

namespace brivon {

// `choice` is captured by reference and must live as long as the dialog, which is why callers pass
// a member of it.
EditButtons makeEditButtons(QDialog& dialog, EditChoice& choice, const QString& removeText) {
    const auto l10n = AppLocalizations::of(&dialog);
    const DialogButtons buttons = makeDialogButtons(dialog, l10n->cancelButton(), l10n->saveButton());
    auto* remove = new QPushButton(removeText, &dialog);
    remove->setProperty("variant", QStringLiteral("destructive"));
    // Enter must not delete by accident.
    remove->setAutoDefault(false);
    buttons.row->insertWidget(0, remove);
    QObject::connect(remove, &QPushButton::clicked, &dialog, [&dialog, &choice] {
        // Remove and Save both end in accept(), so the dialog's result cannot tell them apart. The
        // choice is written first, so that whoever reacts to the closing already finds it.
        choice = EditChoice::remove;
        dialog.accept();
    });
    QObject::connect(buttons.confirm, &QPushButton::clicked, &dialog, [&dialog, &choice] {
        choice = EditChoice::save;
        dialog.accept();
    });
    return {buttons.row, remove, buttons.cancel, buttons.confirm};
}

QVBoxLayout* beginEditDialog(QDialog& dialog, int width, const QString& title, int spacing) {
    dialog.setModal(true);
    dialog.setMinimumWidth(width);
    dialog.setWindowTitle(title);
    return beginDialogColumn(dialog, title, spacing);
}

}  // namespace brivon
