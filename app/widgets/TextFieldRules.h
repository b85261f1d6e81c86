#pragma once

#include <QObject>
#include <QString>

namespace brivon {

// What every text field of the application does alike, set up once as the application starts
// (so that no field can be made without it):
// - a one-line field (QLineEdit) keeps one line whatever reaches it, typed, pasted, dropped or
//   set: line breaks become spaces and other control characters, NUL included, are left out;
// - Ctrl+Y in an editable text or number field is the field's own redo, as Ctrl+Shift+Z is there,
//   never a shortcut of the window around it.
// Multi-line fields keep their line breaks.
class TextFieldRules : public QObject {
    Q_OBJECT

public:
    explicit TextFieldRules(QObject* application);

    // `text` on one line: each line break (CR LF counts as one) a space, other control characters
    // left out.
    static QString oneLine(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace brivon
