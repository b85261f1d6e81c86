#include "TextPrompt.h"

#include "DialogButtons.h"
#include "DialogHome.h"
#include "DialogTurn.h"
#include "ModalDialog.h"
#include "l10n/AppLocalizations.h"

#include <QLineEdit>
#include <QPushButton>

namespace brivon {

namespace {

constexpr int promptWidth = 360;

}  // namespace

TextPrompt::TextPrompt(const QString& initial, const QString& title, QWidget* parent) : QDialog(parent) {
    const auto l10n = AppLocalizations::of(this);
    setWindowTitle(title);
    setModal(true);
    setMinimumWidth(promptWidth);

    field_ = new QLineEdit(initial, this);
    field_->selectAll();
    field_->setAccessibleName(title);

    const DialogButtons buttons = makeDialogButtons(*this, l10n->cancelButton(), l10n->saveButton());
    connect(buttons.confirm, &QPushButton::clicked, this, &QDialog::accept);
    layOutPrompt(*this, title, *field_, buttons);
    field_->setFocus();
}

std::optional<QString> TextPrompt::entry() const {
    const QString text = field_->text().trimmed();
    if (text.isEmpty()) return std::nullopt;
    return text;
}

std::optional<QString> promptText(QWidget* view, const QString& initial, const QString& title) {
    // A second prompt asked for while one is open (from an event of its own event loop) is not shown.
    const DialogTurn::Held turn = DialogTurn::take(QStringLiteral("text-prompt"));
    if (!turn) return std::nullopt;
    // The prompt stands over the view's page, which a relayout does not replace, and closes with the view.
    ModalDialog<TextPrompt> prompt(new TextPrompt(initial, title, DialogHome::of(view)));
    prompt.answerTo(view);
    if (!prompt.accepted()) return std::nullopt;
    return prompt->entry();
}

}  // namespace brivon
