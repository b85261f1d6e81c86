#include "FileDialogWidth.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTreeView>

#include <algorithm>

namespace brivon {

namespace {

// The detail list's columns at the widths they need: the name as Qt or the user left it, the
// others at least as wide as their header and their texts.
int columnsWidth(const QTreeView& tree) {
    const QHeaderView* header = tree.header();
    int total = 0;
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column)) continue;
        int width = header->sectionSize(column);
        if (column > 0) {
            const int contents = static_cast<const QAbstractItemView&>(tree).sizeHintForColumn(column);
            width = std::max(contents, header->sectionSizeHint(column));
            // The last column stretches over what is left: its own size says nothing.
            if (header->visualIndex(column) != header->count() - 1 || !header->stretchLastSection())
                width = std::max(width, header->sectionSize(column));
        }
        total += width;
    }
    return total;
}

// Between the folder icon and the path in the folder row's box.
constexpr int pathIconGap = 8;

// The folder row's box as wide as the folder's path.
int pathWidth(const QComboBox& box, const QString& path) {
    QStyleOptionComboBox option;
    option.initFrom(&box);
    option.editable = box.isEditable();
    const QSize text(box.fontMetrics().horizontalAdvance(path) + box.iconSize().width() + pathIconGap, box.fontMetrics().height());
    return box.style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, &box).width();
}

}  // namespace

FileDialogWidth::FileDialogWidth(QFileDialog* dialog) : QObject(dialog), dialog_(dialog) {
    dialog->installEventFilter(this);
    if (auto* model = dialog->findChild<QFileSystemModel*>())
        connect(model, &QFileSystemModel::directoryLoaded, this, [this] { fit(true); }, Qt::QueuedConnection);
}

int FileDialogWidth::missingWidth(const QFileDialog& dialog) {
    int missing = 0;
    if (const auto* tree = dialog.findChild<QTreeView*>(); tree && tree->isVisible()) {
        const int scrollBar = tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree);
        const int needed = columnsWidth(*tree) + 2 * tree->frameWidth() + scrollBar;
        missing = std::max(missing, needed - tree->width());
    }
    if (const auto* box = dialog.findChild<QComboBox*>(QStringLiteral("lookInCombo")); box && box->isVisible())
        missing = std::max(missing, pathWidth(*box, dialog.directory().absolutePath()) - box->width());
    return missing;
}

bool FileDialogWidth::eventFilter(QObject* watched, QEvent* event) {
    // Shown: laid out, not yet on the screen, and placed over its parent after this.
    if (watched == dialog_ && event->type() == QEvent::Show && !event->spontaneous()) fit(false);
    return QObject::eventFilter(watched, event);
}

void FileDialogWidth::fit(bool keepCentre) {
    const int missing = missingWidth(*dialog_);
    if (missing <= 0) return;
    QRect frame = dialog_->geometry();
    const QScreen* screen = dialog_->screen();
    const QRect room = screen ? screen->availableGeometry() : QRect(frame.topLeft(), frame.size() + QSize(missing, 0));
    const int width = std::min(frame.width() + missing, room.width());
    if (!keepCentre) {
        dialog_->resize(width, frame.height());
        return;
    }
    frame.setLeft(std::max(room.left(), frame.center().x() - width / 2));
    frame.setWidth(width);
    if (frame.right() > room.right()) frame.moveRight(room.right());
    dialog_->setGeometry(frame);
}

}  // namespace brivon
