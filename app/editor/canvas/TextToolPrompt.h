#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QPlainTextEdit;
class QPushButton;

namespace brivon {

// The text tool's prompt over the editor page, in its language: the title, a text field with
// the focus that grows from one to four visible lines and then scrolls, a hint while it is empty,
// Cancel and Create. The text may hold line breaks.
class TextToolPrompt : public QDialog {
    Q_OBJECT

public:
    static constexpr int minLines = 1;
    static constexpr int maxLines = 4;

    explicit TextToolPrompt(QWidget* parent);

    // The trimmed text; none when it is blank.
    std::optional<QString> entry() const;

    QPlainTextEdit* field() const { return field_; }
    QPushButton* createButton() const { return create_; }
    int visibleLines() const { return lines_; }

private:
    void fitLines();

    QPlainTextEdit* field_;
    QPushButton* create_;
    int lines_ = minLines;
};

}  // namespace brivon
