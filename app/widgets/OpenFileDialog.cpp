#include "OpenFileDialog.h"

#include "DialogHome.h"
#include "DialogTurn.h"
#include "FileDialogWidth.h"
#include "ModalDialog.h"
#include "theme/BrivonColors.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTreeView>

#include <algorithm>

namespace brivon {

namespace {

// One file dialog at a time, whichever picker asks for it.
const QString fileDialogTurn = QStringLiteral("file-dialog");

// Qt's dialog sizes its detail columns for its own font and header: in the theme's larger font
// and padded header the size, type and date were cut. Each folder read widens them to their texts.
void fitDetailColumns(QFileDialog* dialog) {
    auto* tree = dialog->findChild<QTreeView*>();
    auto* model = dialog->findChild<QFileSystemModel*>();
    if (!tree || !model) return;
    QObject::connect(
        model, &QFileSystemModel::directoryLoaded, tree,
        [tree] {
            QHeaderView* header = tree->header();
            for (int column = 1; column < header->count(); ++column) {
                const int contents = static_cast<const QAbstractItemView*>(tree)->sizeHintForColumn(column);
                const int fitting = std::max(contents, header->sectionSizeHint(column));
                if (header->sectionSize(column) < fitting) header->resizeSection(column, fitting);
            }
        },
        Qt::QueuedConnection);
}

// A dialog is a window of its own and takes no palette from the view it opens over: Qt's own
// dialog (where the desktop offers no native one) would show the light default colours with the
// theme's style sheet. It gets the view's colours and font, and its file list and header (which
// the theme's sheet does not reach) the theme's surface. It stands over the view's page.
QFileDialog* newFileDialog(QWidget* view, const QString& title = {}) {
    auto* dialog = new QFileDialog(DialogHome::of(view), title);
    if (view) {
        dialog->setPalette(view->palette());
        dialog->setFont(view->font());
    }
    const auto css = [](QRgb colour) { return QColor::fromRgba(colour).name(); };
    dialog->setStyleSheet(
        QStringLiteral("QAbstractItemView { background-color: %1; color: %2; selection-background-color: %3;"
                       " selection-color: %2; }"
                       " QHeaderView::section { background-color: %4; color: %5; border: none; padding: 4px 8px; }")
            .arg(css(brivonColors::surface), css(brivonColors::onSurface), css(brivonColors::surfaceHighest),
                 css(brivonColors::surfaceHigh), css(brivonColors::onSurfaceVariant)));
    fitDetailColumns(dialog);
    // After the columns: it widens the dialog to them.
    new FileDialogWidth(dialog);
    return dialog;
}

// Waits for the dialog, which closes with the view; the file chosen while the view is still there.
std::optional<QString> chosenFile(QFileDialog* opened, QWidget* view) {
    ModalDialog<QFileDialog> dialog(opened);
    dialog.answerTo(view);
    if (!dialog.accepted()) return std::nullopt;
    const QStringList chosen = dialog->selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.front();
}

}  // namespace

QString fileTypeFilter(const QString& typeLabel, const QStringList& extensions) {
    QStringList patterns;
    for (const QString& extension : extensions)
        patterns << QStringLiteral("*.") + extension.toLower() << QStringLiteral("*.") + extension.toUpper();
    patterns.removeDuplicates();
    return typeLabel + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

std::optional<QString> chooseOpenFile(QWidget* view, const QString& title, const QString& typeLabel,
                                      const QStringList& extensions) {
    const DialogTurn::Held turn = DialogTurn::take(fileDialogTurn);
    if (!turn) return std::nullopt;
    QFileDialog* dialog = newFileDialog(view, title);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(fileTypeFilter(typeLabel, extensions));
    return chosenFile(dialog, view);
}

std::optional<QString> chooseSaveFile(QWidget* view, const QString& typeLabel, const QStringList& extensions,
                                      const QString& suggestedName) {
    return chooseSaveFile(view, fileTypeFilter(typeLabel, extensions), suggestedName);
}

std::optional<QString> chooseSaveFile(QWidget* view, const QString& filter, const QString& suggestedName) {
    const DialogTurn::Held turn = DialogTurn::take(fileDialogTurn);
    if (!turn) return std::nullopt;
    QFileDialog* dialog = newFileDialog(view);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(filter);
    dialog->selectFile(suggestedName);
    return chosenFile(dialog, view);
}

}  // namespace brivon
