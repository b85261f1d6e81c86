/*
 * Sends both the check and the insertion of pasted or dropped data through plainTextOf, so data is
 * accepted exactly when it yields some text.
 */
#include "PlainTextField.h"

#include <QMimeData>
#include <QTextDocumentFragment>

namespace brivon {

PlainTextField::PlainTextField(QWidget* parent) : QPlainTextEdit(parent) {}

QString PlainTextField::plainTextOf(const QMimeData* source) {
    if (!source) return {};
    QString text;
    if (source->hasText())
        text = source->text();
    else if (source->hasHtml())
        text = QTextDocumentFragment::fromHtml(source->html()).toPlainText();
    // Pairs go first: replacing each "\r" alone beforehand would turn the single line end in
    // "a\r\nb" into two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

bool PlainTextField::canInsertFromMimeData(const QMimeData* source) const {
    return !plainTextOf(source).isEmpty();
}

void PlainTextField::insertFromMimeData(const QMimeData* source) {
    const QString text = plainTextOf(source);
    if (!text.isEmpty()) insertPlainText(text);
}

}  // namespace brivon
