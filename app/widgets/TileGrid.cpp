/*
 * Arranges child widgets in equal tiles whose size is worked out from the grid's width. Placing
 * the tiles and answering heightForWidth use the same column, width and height functions, so the
 * height asked for fits the rows laid out. Tiles are placed again on each resize and each
 * addition.
 */
#include "TileGrid.h"

#include <algorithm>
#include <cmath>

namespace brivon {

TileGrid::TileGrid(int maxTileWidth, int gap, double heightRatio, int extraHeight, QWidget* parent)
    : QWidget(parent), maxTileWidth_(maxTileWidth), gap_(gap), heightRatio_(heightRatio), extraHeight_(extraHeight) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TileGrid::addTile(QWidget* tile) {
    tile->setParent(this);
    tiles_.push_back(tile);
    // setParent hides a widget, so it has to be shown again.
    tile->show();
    place();
    updateGeometry();
}

void TileGrid::clear() {
    // Deleted at once, so a tile must not be in the middle of its own event when this runs.
    for (QWidget* tile : tiles_) delete tile;
    tiles_.clear();
    updateGeometry();
}

int TileGrid::columnsFor(int width) const {
    // Rounding up keeps tiles within the maximum: with 200 and gap 10, a width of 500 gives 510 /
    // 210, so 3 columns of (500 - 20) / 3 = 160 px.
    return std::max(1, static_cast<int>(std::ceil(double(width + gap_) / (maxTileWidth_ + gap_))));
}

int TileGrid::tileWidthFor(int width) const {
    const int columns = columnsFor(width);
    return std::max(1, (width - gap_ * (columns - 1)) / columns);
}

int TileGrid::tileHeightFor(int tileWidth) const {
    return static_cast<int>(std::lround(tileWidth * heightRatio_)) + extraHeight_;
}

int TileGrid::heightForWidth(int width) const {
    // With no rows the sum below would come to minus one gap.
    if (tiles_.empty()) return 0;
    const int columns = columnsFor(width);
    const int rows = (static_cast<int>(tiles_.size()) + columns - 1) / columns;
    return rows * tileHeightFor(tileWidthFor(width)) + (rows - 1) * gap_;
}

QSize TileGrid::sizeHint() const {
    const int width = std::max(this->width(), maxTileWidth_);
    return {width, heightForWidth(width)};
}

void TileGrid::resizeEvent(QResizeEvent*) {
    place();
}

void TileGrid::place() {
    const int columns = columnsFor(width());
    const int tileWidth = tileWidthFor(width());
    const int tileHeight = tileHeightFor(tileWidth);
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        const int column = static_cast<int>(i) % columns, row = static_cast<int>(i) / columns;
        tiles_[i]->setGeometry(column * (tileWidth + gap_), row * (tileHeight + gap_), tileWidth, tileHeight);
    }
}

}  // namespace brivon
