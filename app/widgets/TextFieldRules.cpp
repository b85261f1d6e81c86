/*
 * Installs one event filter on the application object, which sees the events of the widgets before
 * they do. As a QLineEdit is polished, focused or dragged over, the filter gives it a validator
 * that cleans its text and then asks the validator it replaced. Ctrl+Y is caught in two steps,
 * first claimed from the shortcuts and then carried out as a redo.
 */
#include "TextFieldRules.h"

#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QValidator>

#include <algorithm>

namespace brivon {

namespace {

bool isOneLineBreak(char16_t c) {
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == u'\u0085' || c == u'\u2028' || c == u'\u2029';
}

bool isOneLineControl(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// The field's text made one line as it changes; the validator the field had, if any, judges what
// is left.
class OneLineValidator : public QValidator {
public:
    OneLineValidator(const QValidator* inner, QObject* parent) : QValidator(parent), inner_(inner) {}

    State validate(QString& input, int& position) const override {
        if (std::any_of(input.cbegin(), input.cend(), [](QChar c) { return isOneLineControl(c.unicode()) || isOneLineBreak(c.unicode()); })) {
            // The cursor moves back by what is lost before it: in "a\r\nb" position 3 becomes 2.
            // This has to be worked out while input still holds the old text.
            position = static_cast<int>(TextFieldRules::oneLine(input.left(position)).size());
            input = TextFieldRules::oneLine(input);
        }
        return inner_ ? inner_->validate(input, position) : Acceptable;
    }
    void fixup(QString& input) const override {
        if (inner_) inner_->fixup(input);
    }

private:
    // The field's former validator keeps its own owner and may be destroyed first; the pointer
    // then turns null and the cleaned text is accepted.
    QPointer<const QValidator> inner_;
};

void keepFieldOnOneLine(QLineEdit& field) {
    // A spin box's field takes numbers only, through the spin box's own validator.
    if (qobject_cast<QAbstractSpinBox*>(field.parentWidget())) return;
    const QValidator* current = field.validator();
    // Already wrapped: without this check each focus would nest one more validator. The class has
    // no Q_OBJECT, so qobject_cast cannot find it.
    if (current && dynamic_cast<const OneLineValidator*>(current)) return;
    field.setValidator(new OneLineValidator(current, &field));
}

bool isFieldRedoKey(const QKeyEvent& key) {
    // Ctrl must be the only one of the four modifiers held, so Ctrl+Shift+Y passes through.
    return key.key() == Qt::Key_Y &&
           (key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == Qt::ControlModifier;
}

// Redoes the field's last undone edit; false when `watched` is no editable text field.
bool redoInField(QObject* watched, bool act) {
    if (auto* line = qobject_cast<QLineEdit*>(watched); line && !line->isReadOnly()) {
        if (act) line->redo();
        return true;
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(watched); plain && !plain->isReadOnly()) {
        if (act) plain->redo();
        return true;
    }
    if (auto* rich = qobject_cast<QTextEdit*>(watched); rich && !rich->isReadOnly()) {
        if (act) rich->redo();
        return true;
    }
    return false;
}

void installTextFieldRules() {
    new TextFieldRules(QCoreApplication::instance());
}

}  // namespace

// Qt runs the function from the QCoreApplication constructor, so instance() is set by then; the
// application owns the filter as its parent.
Q_COREAPP_STARTUP_FUNCTION(installTextFieldRules)

TextFieldRules::TextFieldRules(QObject* application) : QObject(application) {
    application->installEventFilter(this);
}

QString TextFieldRules::oneLine(const QString& text) {
    QString line;
    line.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Breaks are tested first, since \n and \r are control characters too and would otherwise
        // be dropped, joining the words around them.
        if (isOneLineBreak(c)) {
            line += u' ';
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        } else if (!isOneLineControl(c)) {
            line += text[i];
        }
    }
    return line;
}

bool TextFieldRules::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Polish:
    case QEvent::FocusIn:
    case QEvent::DragEnter:
        // Set when the field is first shown, and again should its own validator have replaced it.
        if (auto* line = qobject_cast<QLineEdit*>(watched)) keepFieldOnOneLine(*line);
        break;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        // Accepting the ShortcutOverride makes Qt deliver the key as a KeyPress instead of firing
        // a shortcut; the redo waits for that KeyPress and so happens once.
        if (isFieldRedoKey(*static_cast<QKeyEvent*>(event)) && redoInField(watched, event->type() == QEvent::KeyPress)) {
            event->accept();
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}

}  // namespace brivon
