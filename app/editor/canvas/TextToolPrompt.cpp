#include "TextToolPrompt.h"

#include "widgets/DialogButtons.h"
#include "l10n/AppLocalizations.h"
#include "widgets/PlainTextField.h"

#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>

namespace brivon {

namespace {

constexpr int promptWidth = 400;

}  // namespace

TextToolPrompt::TextToolPrompt(QWidget* parent) : QDialog(parent) {
    const auto l10n = AppLocalizations::of(this);
    setWindowTitle(l10n->textToolTitle());
    setModal(true);
    setMinimumWidth(promptWidth);

    field_ = new PlainTextField(this);
    field_->setPlaceholderText(l10n->textToolHint());
    field_->setAccessibleName(l10n->textToolTitle());
    field_->setTabChangesFocus(true);
    field_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    field_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    connect(field_, &QPlainTextEdit::textChanged, this, &TextToolPrompt::fitLines);
    connect(field_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &TextToolPrompt::fitLines);

    // Return stays in the field, where it breaks the line.
    const DialogButtons buttons = makeDialogButtons(*this, l10n->cancelButton(), l10n->textToolCreate());
    create_ = buttons.confirm;
    connect(create_, &QPushButton::clicked, this, &QDialog::accept);
    layOutPrompt(*this, l10n->textToolTitle(), *field_, buttons);
    fitLines();
    field_->setFocus();
}

// The field is as tall as its wrapped lines, one to four of them; longer texts scroll. Measured in
// the style sheet's font and padding, and with the one pixel the text edit keeps below its last
// line, so that a text that fits shows no scroll bar.
void TextToolPrompt::fitLines() {
    field_->ensurePolished();
    int wrapped = 0;
    for (QTextBlock block = field_->document()->begin(); block.isValid(); block = block.next())
        wrapped += std::max(block.layout() ? block.layout()->lineCount() : 1, 1);
    lines_ = std::clamp(wrapped, minLines, maxLines);
    const QMargins margins = field_->contentsMargins();
    const int frame = 2 * static_cast<int>(field_->document()->documentMargin()) + margins.top() + margins.bottom() + 1;
    field_->setFixedHeight(lines_ * field_->fontMetrics().lineSpacing() + frame);
}

std::optional<QString> TextToolPrompt::entry() const {
    const QString text = field_->toPlainText().trimmed();
    if (text.isEmpty()) return std::nullopt;
    return text;
}

}  // namespace brivon
