#pragma once

#include <QPlainTextEdit>

class QMimeData;

namespace brivon {

// A multi-line text field that takes plain text only from a paste, a drop or the selection: the
// clipboard's text, or its HTML as text; an image or an empty clipboard inserts nothing. Qt's own
// insertion reads the clipboard's first format without checking that there is one, and an empty
// clipboard ends the program there.
class PlainTextField : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit PlainTextField(QWidget* parent = nullptr);

    // What a paste or drop of `source` inserts, with its line ends made "\n".
    static QString plainTextOf(const QMimeData* source);

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
};

}  // namespace brivon
