#pragma once

#include "LibraryEffect.h"
#include "LibraryListing.h"
#include "state/Subscription.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QStackedWidget;

namespace brivon {

namespace state {
class Container;
}

class LibraryChip;
class LibraryTile;
class PosterPane;
class RemoteLibrary;
class TileGrid;

// The effect library: category chips over a grid of effect tiles, downloadable items first. A tap
// on a built-in effect, or on a downloadable one that is already there, picks it; another
// downloadable item is downloaded first and picked when that succeeds (the snack bar tells when
// it fails). Follows the built-in list, the remote catalogue and the running downloads.
class LibraryGrid : public QWidget {
    Q_OBJECT

public:
    static constexpr int maxTileWidth = 220;
    static constexpr int gap = 12;

    using Pick = std::function<void(const LibraryEffectPtr& effect)>;

    // Needs a parent under a localisation scope.
    LibraryGrid(state::Container& container, Pick onPick, std::optional<QString> selectedId, bool showHeader,
                QWidget* parent);

    // The tap on an effect's tile.
    void tap(const LibraryEffectPtr& effect);
    // The effect whose tile is highlighted; none for no tile.
    void setSelectedId(std::optional<QString> id);

    // The "All" chip first, then one per category.
    std::vector<LibraryChip*> chips() const;
    std::vector<LibraryTile*> tiles() const;
    const std::optional<QString>& selectedCategory() const { return category_; }
    // The centred text while the library cannot be shown; empty otherwise.
    QString statusText() const;
    QLabel* headerCount() const { return count_; }

private:
    void rebuild();
    void fillGrid();
    void selectCategory(const std::optional<QString>& category);
    void followDownloads();
    PosterPane* pictureFor(const LibraryEffect& effect);
    // The downloadable items' store; null while there is none.
    std::shared_ptr<RemoteLibrary> remoteLibrary() const;

    state::Container& container_;
    Pick onPick_;
    std::optional<QString> selectedId_;
    std::optional<QString> category_;
    LibraryListing listing_;
    QLabel* count_ = nullptr;
    QWidget* chipRow_;
    QStackedWidget* pages_;
    QWidget* loading_;
    QLabel* status_;
    TileGrid* grid_;
    std::vector<state::Subscription> subscriptions_;
};

}  // namespace brivon
