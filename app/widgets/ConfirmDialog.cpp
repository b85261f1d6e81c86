/*
 * Builds a modal question as a column of heading, wrapped text and action row, and hands back the
 * dialog wrapper's answer as a bool.
 */
#include "ConfirmDialog.h"

#include "DialogButtons.h"
#include "DialogHome.h"
#include "ModalDialog.h"
#include "l10n/AppLocalizations.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace brivon {

bool confirmAction(QWidget* view, const QString& title, const QString& text, const QString& confirmText,
                   bool destructive) {
    // The parent is the view's home, not the view itself, so replacing a panel leaves the question
    // open.
    ModalDialog<QDialog> dialog(new QDialog(DialogHome::of(view)));
    dialog.answerTo(view);
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    dialog->setMinimumWidth(320);
    QVBoxLayout* column = beginDialogColumn(*dialog, title, 12);
    auto* body = new QLabel(text, dialog.get());
    body->setWordWrap(true);
    body->setProperty("textStyle", QStringLiteral("secondary"));
    column->addWidget(body);
    const DialogButtons buttons = makeDialogButtons(*dialog, AppLocalizations::of(view)->cancelButton(), confirmText);
    if (destructive) buttons.confirm->setProperty("variant", QStringLiteral("destructive"));
    // Only the confirming button is wired here: makeDialogButtons has already connected Cancel to
    // reject.
    QObject::connect(buttons.confirm, &QPushButton::clicked, dialog.get(), &QDialog::accept);
    column->addLayout(buttons.row);
    return dialog.accepted();
}

}  // namespace brivon
