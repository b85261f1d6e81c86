#pragma once

#include <QWidget>

#include <vector>

namespace brivon {

// Lays its tiles out in rows: as many columns as fit tiles of at most `maxTileWidth`, all of one
// width, `gap` apart; a tile's height is its width × `heightRatio` plus `extraHeight` (a caption
// under a picture). Its height follows its width, for a vertical scroll area.
class TileGrid : public QWidget {
    Q_OBJECT

public:
    TileGrid(int maxTileWidth, int gap, double heightRatio, int extraHeight, QWidget* parent = nullptr);

    // The grid takes the tile.
    void addTile(QWidget* tile);
    // Deletes every tile.
    void clear();
    const std::vector<QWidget*>& tiles() const { return tiles_; }
    int columns() const { return columnsFor(width()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int columnsFor(int width) const;
    int tileWidthFor(int width) const;
    int tileHeightFor(int tileWidth) const;
    void place();

    int maxTileWidth_;
    int gap_;
    double heightRatio_;
    int extraHeight_;
    std::vector<QWidget*> tiles_;
};

}  // namespace brivon
