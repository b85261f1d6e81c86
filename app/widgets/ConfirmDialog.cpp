#include "ConfirmDialog.h"

#include "DialogButtons.h"
#include "l10n/AppLocalizations.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace brivon {

bool confirmAction(QWidget* view, const QString& title, const QString& text, const QString& confirmText,
                   bool destructive) {
    const QPointer<QWidget> alive(view);
    QPointer<QDialog> dialog = new QDialog(view);
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    dialog->setMinimumWidth(320);
    QVBoxLayout* column = beginDialogColumn(*dialog, title, 12);
    auto* body = new QLabel(text, dialog);
    body->setWordWrap(true);
    body->setProperty("textStyle", QStringLiteral("secondary"));
    column->addWidget(body);
    const DialogButtons buttons = makeDialogButtons(*dialog, AppLocalizations::of(view)->cancelButton(), confirmText);
    if (destructive) buttons.confirm->setProperty("variant", QStringLiteral("destructive"));
    QObject::connect(buttons.confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    column->addLayout(buttons.row);
    const int answer = dialog->exec();
    if (!dialog) return false;
    delete dialog.data();
    return alive && answer == QDialog::Accepted;
}

}  // namespace brivon
