#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QLineEdit;

namespace brivon {

// A modal one-line text prompt over `parent`, in its language: the title, a field holding the
// initial text all selected and focused, Cancel and Save; Enter saves, Escape cancels.
class TextPrompt : public QDialog {
    Q_OBJECT

public:
    TextPrompt(const QString& initial, const QString& title, QWidget* parent);

    // The trimmed entry; none when it is blank.
    std::optional<QString> entry() const;

private:
    QLineEdit* field_;
};

// Asks over the view and waits: the trimmed entry, or none when cancelled, blank, when the view
// went away while the prompt was open, or while another prompt is open.
std::optional<QString> promptText(QWidget* view, const QString& initial, const QString& title);

}  // namespace brivon
