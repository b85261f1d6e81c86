#pragma once

#include "model/QuadMapping.h"

#include <QRectF>
#include <QWidget>

class QPainter;

namespace brivon {

class ThumbnailPictures;

namespace state {
class Container;
}

// The small 16:9 preview of a layer: what its paint (or, without one, its first clip's) looks
// like, or the icon of its kind when there is no picture.
class LayerThumbnail : public QWidget {
    Q_OBJECT

public:
    // `size` is the height; the width is 16/9 of it.
    LayerThumbnail(state::Container& container, QuadMappingPtr layer, int size, QWidget* parent = nullptr);

    void setLayer(QuadMappingPtr layer);

    static QSize tileSize(int height);
    static void paint(QPainter& painter, const QRectF& tile, const QuadMapping& layer, ThumbnailPictures& pictures);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QuadMappingPtr layer_;
    ThumbnailPictures* pictures_;
};

}  // namespace brivon
