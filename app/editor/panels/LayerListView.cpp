/*
 * Turns mouse input on the list into signals for taps, menus and reordering, without changing the
 * model itself. A press records the row and part under it; from there a press on the handle
 * becomes a drag, and others end as a tap or a menu. draggedRow_ and dropGap_ are -1 unless a drag
 * is running, and painting relies on that.
 */
#include "LayerListView.h"

#include "LayerListModel.h"
#include "widgets/PressAndHold.h"
#include "theme/BrivonColors.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace brivon {

LayerListView::LayerListView(LayerListModel& model, ThumbnailPictures& pictures, QWidget* parent)
    : QListView(parent), model_(model) {
    setModel(&model_);
    setItemDelegate(new LayerRowDelegate(model_, pictures, this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    // The rows paint their own grounds, edge to edge.
    setStyleSheet(QStringLiteral("QListView { border: none; border-radius: 0; background: transparent; }"));
    hold_ = new PressAndHold(viewport());
    connect(hold_, &PressAndHold::holdStarted, this, [this](QPoint at) {
        const int row = indexAt(at).row();
        // A long press on the handle belongs to dragging, so it opens no menu.
        if (row >= 0 && draggedRow_ < 0 && pressedPart_ != LayerRowDelegate::Part::handle) emit menuRequested(row);
    });
}

QRect LayerListView::partRect(int row, LayerRowDelegate::Part part) const {
    return LayerRowDelegate::partRect(part, model_.row(row), visualRect(model_.index(row)));
}

// Compares y with the middle of each row. With rows 40 high from the top, y = 50 lies above the
// middle of row 1 and gives gap 1, while y = 70 lies below it and gives gap 2.
int LayerListView::gapAt(int y) const {
    const int count = model_.rowCount();
    for (int row = 0; row < count; ++row) {
        const QRect r = visualRect(model_.index(row));
        if (y < r.center().y()) return row;
    }
    return count;
}

void LayerListView::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    pressedRow_ = indexAt(at).row();
    pressedPart_ = pressedRow_ >= 0
                       ? LayerRowDelegate::partAt(model_.row(pressedRow_), visualRect(model_.index(pressedRow_)), at)
                       : LayerRowDelegate::Part::none;
    if (event->button() == Qt::RightButton) {
        if (pressedRow_ >= 0) emit menuRequested(pressedRow_);
        // Forgotten so that a later release cannot count this press as a tap.
        pressedRow_ = -1;
        return;
    }
    if (event->button() == Qt::LeftButton && pressedPart_ == LayerRowDelegate::Part::handle) {
        draggedRow_ = pressedRow_;
        dropGap_ = pressedRow_;
        viewport()->update();
    }
}

void LayerListView::mouseMoveEvent(QMouseEvent* event) {
    if (draggedRow_ < 0) return;
    const int gap = gapAt(event->position().toPoint().y());
    if (gap != dropGap_) {
        dropGap_ = gap;
        viewport()->update();
    }
}

void LayerListView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (draggedRow_ >= 0) {
        const int from = draggedRow_;
        const int gap = gapAt(event->position().toPoint().y());
        // Cleared before rowDropped goes out, so a repaint set off by its receiver no longer draws
        // the drag.
        draggedRow_ = -1;
        dropGap_ = -1;
        viewport()->update();
        // The gap counts rows with the dragged one; the new index counts them without it.
        const int to = gap > from ? gap - 1 : gap;
        // Dragging row 1 to gap 3 gives index 2. Gaps 1 and 2 both give index 1, where the row
        // already is, so nothing is reported.
        if (to != from) emit rowDropped(from, to);
        return;
    }
    const int row = pressedRow_;
    const LayerRowDelegate::Part part = pressedPart_;
    pressedRow_ = -1;
    // A tap must end on the row where it began and must not have been a long press. The part
    // reported is the one pressed, even if the pointer slid to another part of that row.
    if (hold_->held() || row < 0 || row != indexAt(event->position().toPoint()).row()) return;
    emit partTapped(row, part);
}

void LayerListView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A second press is a press like any other: toggling an eye twice shows it again.
    mousePressEvent(event);
}

void LayerListView::paintEvent(QPaintEvent* event) {
    // The rows are painted first so that the tint and the line lie on top of them.
    QListView::paintEvent(event);
    if (draggedRow_ < 0 || dropGap_ < 0) return;
    QPainter painter(viewport());
    const int count = model_.rowCount();
    // The gap after the last row has no row of its own, so its position is taken from the last
    // row's lower edge. QRect::bottom() is the last pixel inside, hence the + 1.
    const int y = dropGap_ < count ? visualRect(model_.index(dropGap_)).top()
                                   : visualRect(model_.index(count - 1)).bottom() + 1;
    painter.fillRect(visualRect(model_.index(draggedRow_)), QColor(0x42, 0xC8, 0xF5, 40));
    painter.fillRect(QRect(0, y - 1, viewport()->width(), 3), QColor::fromRgba(brivonColors::primary));
}

}  // namespace brivon
