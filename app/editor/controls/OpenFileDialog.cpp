#include "OpenFileDialog.h"

#include <QFileDialog>
#include <QPointer>

namespace brivon {

QString fileTypeFilter(const QString& typeLabel, const QStringList& extensions) {
    QStringList patterns;
    for (const QString& extension : extensions)
        patterns << QStringLiteral("*.") + extension.toLower() << QStringLiteral("*.") + extension.toUpper();
    patterns.removeDuplicates();
    return typeLabel + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

std::optional<QString> chooseOpenFile(QWidget* view, const QString& title, const QString& typeLabel,
                                      const QStringList& extensions) {
    const QPointer<QWidget> alive(view);
    QPointer<QFileDialog> dialog = new QFileDialog(view, title);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(fileTypeFilter(typeLabel, extensions));
    const int answer = dialog->exec();
    if (!dialog) return std::nullopt;
    const QStringList chosen = dialog->selectedFiles();
    delete dialog.data();
    if (!alive || answer != QDialog::Accepted || chosen.isEmpty()) return std::nullopt;
    return chosen.front();
}

std::optional<QString> chooseSaveFile(QWidget* view, const QString& typeLabel, const QStringList& extensions,
                                      const QString& suggestedName) {
    const QPointer<QWidget> alive(view);
    QPointer<QFileDialog> dialog = new QFileDialog(view);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(fileTypeFilter(typeLabel, extensions));
    dialog->selectFile(suggestedName);
    const int answer = dialog->exec();
    if (!dialog) return std::nullopt;
    const QStringList chosen = dialog->selectedFiles();
    delete dialog.data();
    if (!alive || answer != QDialog::Accepted || chosen.isEmpty()) return std::nullopt;
    return chosen.front();
}

}  // namespace brivon
