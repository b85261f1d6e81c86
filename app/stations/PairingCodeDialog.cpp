/*
 * Asks for a pairing code in a dialog and hands the answer back as a future. promptPairingCode()
 * opens the dialog without blocking; typing the fourth digit, Enter or the confirm button accepts
 * it, and the finished signal passes code() to a promise. The lambdas share that promise, so it
 * lives on after the function returns.
 */
#include "PairingCodeDialog.h"

#include "widgets/DialogButtons.h"
#include "l10n/AppLocalizations.h"

#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace brivon {

namespace {
// The validator's pattern and the placeholder spell out the same four digits, so they change
// together with this.
constexpr int codeLength = 4;
}  // namespace

PairingCodeDialog::PairingCodeDialog(const QString& title, const AppLocalizations& l10n, QWidget* parent)
    : QDialog(parent), field_(new QLineEdit(this)) {
    setWindowTitle(title);
    field_->setAlignment(Qt::AlignCenter);
    field_->setMaxLength(codeLength);
    field_->setPlaceholderText(QStringLiteral("0000"));
    field_->setInputMethodHints(Qt::ImhDigitsOnly);
    field_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), field_));
    QFont font = field_->font();
    font.setPointSizeF(font.pointSizeF() * 1.7);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 12);
    field_->setFont(font);

    // The title stands inside the dialog too: window managers may show no title bar.
    const DialogButtons buttons = makeDialogButtons(*this, l10n.cancelButton(), l10n.saveButton());
    buttons.confirm->setDefault(false);
    connect(buttons.confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(field_, &QLineEdit::returnPressed, this, &QDialog::accept);
    connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.size() == codeLength) accept();
    });
    layOutPrompt(*this, title, *field_, buttons);
    field_->setFocus();
}

std::optional<QString> PairingCodeDialog::code() const {
    if (result() != QDialog::Accepted) return std::nullopt;
    const QString text = field_->text().trimmed();
    // Enter on an empty field passes the validator and accepts, so an accepted dialog can still
    // give none.
    if (text.isEmpty()) return std::nullopt;
    return text;
}

QFuture<std::optional<QString>> promptPairingCode(QWidget* parent, const QString& title, const AppLocalizations& l10n) {
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    auto* dialog = new PairingCodeDialog(title, l10n, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, promise](int) {
        promise->addResult(dialog->code());
        promise->finish();
    });
    // A dialog that goes without finishing (its window closed with the app) answers none.
    QObject::connect(dialog, &QObject::destroyed, [promise] {
        // Runs after a normal finish too, since the dialog deletes itself on closing; a second
        // answer must not be added. The dialog's own part is already destroyed here, so code()
        // cannot be asked.
        if (promise->future().isFinished()) return;
        promise->addResult(std::nullopt);
        promise->finish();
    });
    dialog->open();
    dialog->field()->setFocus();
    return promise->future();
}

}  // namespace brivon
