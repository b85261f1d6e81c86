/*
 * Asks for a file to open or save with a modal dialog. Both functions set up their dialog and pass
 * it to one helper, which waits, reads the answer and deletes the dialog. Guarded pointers cover
 * the case that the view goes away during the wait.
 */
#include "OpenFileDialog.h"

#include <QFileDialog>
#include <QPointer>

namespace brivon {

namespace {

// Waits for the dialog; the file chosen while the view is still there.
std::optional<QString> chosenFile(QPointer<QFileDialog> dialog, const QPointer<QWidget>& alive) {
    // Runs a nested event loop, in which the view may be deleted and take its child dialog along;
    // the pointer is then null and must not be used.
    const int answer = dialog->exec();
    if (!dialog) return std::nullopt;
    // Copied out before the dialog is deleted.
    const QStringList chosen = dialog->selectedFiles();
    delete dialog.data();
    if (!alive || answer != QDialog::Accepted || chosen.isEmpty()) return std::nullopt;
    return chosen.front();
}

}  // namespace

QString fileTypeFilter(const QString& typeLabel, const QStringList& extensions) {
    QStringList patterns;
    // Both cases are listed for file systems that tell them apart: "Images" with "png" gives
    // "Images (*.png *.PNG)". An extension without letters yields the same pattern twice, hence
    // the removal of duplicates.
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
    return chosenFile(dialog, alive);
}

std::optional<QString> chooseSaveFile(QWidget* view, const QString& typeLabel, const QStringList& extensions,
                                      const QString& suggestedName) {
    const QPointer<QWidget> alive(view);
    QPointer<QFileDialog> dialog = new QFileDialog(view);
    // Lets the user name a file that does not exist yet.
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(fileTypeFilter(typeLabel, extensions));
    dialog->selectFile(suggestedName);
    return chosenFile(dialog, alive);
}

}  // namespace brivon
