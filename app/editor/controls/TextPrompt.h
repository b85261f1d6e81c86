#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QLineEdit;

namespace brivon {

class AppLocalizations;

// A modal one-line text prompt: the title, a field holding the initial text all selected and
// focused, Cancel and Save; Enter saves, Escape cancels.
class TextPrompt : public QDialog {
    Q_OBJECT

public:
    TextPrompt(const AppLocalizations& l10n, const QString& initial, const QString& title, QWidget* parent = nullptr);

    // The trimmed entry; none when it is blank.
    std::optional<QString> entry() const;

private:
    QLineEdit* field_;
};

// Asks and waits: the trimmed entry, or none when cancelled, blank, or when the parent went away
// while the prompt was open.
std::optional<QString> promptText(QWidget* parent, const AppLocalizations& l10n, const QString& initial, const QString& title);

}  // namespace brivon
