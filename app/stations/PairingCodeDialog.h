#pragma once

#include <QDialog>
#include <QFuture>
#include <QString>

#include <optional>

class QLineEdit;

namespace brivon {

class AppLocalizations;

// The pairing-code prompt: one centred field taking at most four digits, which closes the dialog
// by itself once the fourth is typed; Enter and "Save" close it with what is there.
class PairingCodeDialog : public QDialog {
    Q_OBJECT

public:
    PairingCodeDialog(const QString& title, const AppLocalizations& l10n, QWidget* parent = nullptr);

    // The trimmed code, or none when cancelled or empty.
    std::optional<QString> code() const;
    QLineEdit* field() const { return field_; }

private:
    QLineEdit* field_;
};

// Shows the prompt window-modal over `parent` and gives the code, or none.
QFuture<std::optional<QString>> promptPairingCode(QWidget* parent, const QString& title, const AppLocalizations& l10n);

}  // namespace brivon
