#pragma once

#include "LayerRows.h"

#include <QStyledItemDelegate>

namespace brivon {

class LayerListModel;
class ThumbnailPictures;

// Paints the rows of the layers panel and tells which part of a row lies under a point. A layer
// row: indent inside a folder, eye, thumbnail, name, lock, drag handle. A folder row: chevron, eye,
// folder icon, name, options, drag handle, on a darker ground.
class LayerRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    enum class Part { none, body, eye, lock, chevron, options, handle };

    static constexpr int rowHeight = 48;
    static constexpr int thumbnailHeight = 28;

    LayerRowDelegate(const LayerListModel& model, ThumbnailPictures& pictures, QObject* parent = nullptr);

    static QRect partRect(Part part, const LayerRow& row, const QRect& rowRect);
    static Part partAt(const LayerRow& row, const QRect& rowRect, const QPoint& point);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    const LayerListModel& model_;
    ThumbnailPictures& pictures_;
};

}  // namespace brivon
