#pragma once

#include "LayerRowDelegate.h"

#include <QListView>

namespace brivon {

class LayerListModel;
class PressAndHold;

// The list of the layers panel. A tap on a row's eye, lock, chevron or options acts on that part;
// elsewhere it selects the row; a long press or a right click asks for the row's menu. Rows move
// only when dragged by their handle: a line shows where the row will land, and the drop reports
// the row's old index and its new one (counted without it).
class LayerListView : public QListView {
    Q_OBJECT

public:
    LayerListView(LayerListModel& model, ThumbnailPictures& pictures, QWidget* parent = nullptr);

    // The rectangle of a part of a row, in viewport coordinates.
    QRect partRect(int row, LayerRowDelegate::Part part) const;

signals:
    void partTapped(int row, LayerRowDelegate::Part part);
    void menuRequested(int row);
    void rowDropped(int from, int to);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The gap between rows nearest to a viewport y: 0 above the first row .. count below the last.
    int gapAt(int y) const;

    LayerListModel& model_;
    PressAndHold* hold_;
    int pressedRow_ = -1;
    LayerRowDelegate::Part pressedPart_ = LayerRowDelegate::Part::none;
    int draggedRow_ = -1;
    int dropGap_ = -1;
};

}  // namespace brivon
