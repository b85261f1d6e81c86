#pragma once

#include "media/MediaItem.h"
#include "state/Subscription.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QStackedWidget;

namespace brivon {

namespace state {
class Container;
}

class MediaLibrary;
class MediaTile;
class TileGrid;

// "My media": the media library's pictures and videos, newest first, as square tiles; a tap picks
// one, a held press (or a right click) offers to remove it from the library. Follows the library.
class MyMediaPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int maxTileWidth = 160;
    static constexpr int gap = 8;

    using Pick = std::function<void(const MediaItem& item)>;

    MyMediaPage(state::Container& container, Pick onPick, QWidget* parent);

    std::vector<MediaTile*> tiles() const;
    // The centred note while nothing was imported; hidden otherwise.
    QLabel* emptyNote() const { return empty_; }

private:
    void rebuild();
    void askToRemove(const MediaItem& item);

    state::Container& container_;
    Pick onPick_;
    std::shared_ptr<MediaLibrary> library_;
    QStackedWidget* pages_;
    QLabel* empty_;
    TileGrid* grid_;
    state::Subscription listening_;
};

}  // namespace brivon
