/*
 * Lists the media library's items as tiles and keeps the list in step with the library. The
 * constructor builds two stacked pages, a note and a scrolling grid, then subscribes to the
 * library and fills the grid. A library change queues rebuild(), which throws the tiles away and
 * makes new ones. Picking goes out through the callback; removal goes to the library after a
 * confirmation, and its notice brings the grid up to date.
 */
#include "MyMediaPage.h"

#include "MediaTile.h"
#include "widgets/ConfirmDialog.h"
#include "widgets/ScrollingArea.h"
#include "widgets/TileGrid.h"
#include "l10n/AppLocalizations.h"
#include "media/MediaLibrary.h"
#include "state/Container.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace brivon {

// The parent must not be null in practice, since the note's text is looked up through it before
// this page is complete.
MyMediaPage::MyMediaPage(state::Container& container, Pick onPick, QWidget* parent)
    : QWidget(parent),
      container_(container),
      onPick_(std::move(onPick)),
      pages_(new QStackedWidget(this)),
      empty_(new QLabel(AppLocalizations::of(parent)->contentNothingImported())),
      grid_(new TileGrid(maxTileWidth, gap, 1.0, MediaTile::captionHeight)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 8);
    column->addWidget(pages_);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    empty_->setProperty("textStyle", QStringLiteral("secondary"));
    auto* gridPage = new QWidget;
    auto* gridColumn = new QVBoxLayout(gridPage);
    gridColumn->setContentsMargins(0, 0, 0, 0);
    gridColumn->addWidget(grid_);
    gridColumn->addStretch();
    // The order of these two pages matters: rebuild() selects them by index, 0 for the note and 1
    // for the grid.
    pages_->addWidget(empty_);
    pages_->addWidget(makeScrollingArea(gridPage, Qt::Vertical));
    try {
        library_ = container_.read(mediaLibraryProvider);
        // Later: a removal may come from a tile's own press.
        listening_ = library_->addListener([this] { QMetaObject::invokeMethod(this, &MyMediaPage::rebuild, Qt::QueuedConnection); });
    } catch (...) {
        // Without a media store there is nothing to list.
    }
    // The listener reports only later changes, so the first fill is done here; without a library
    // it shows the note.
    rebuild();
}

std::vector<MediaTile*> MyMediaPage::tiles() const {
    std::vector<MediaTile*> result;
    // The cast holds because rebuild() is what fills this grid, and it adds MediaTile objects
    // only.
    for (QWidget* tile : grid_->tiles()) result.push_back(static_cast<MediaTile*>(tile));
    return result;
}

void MyMediaPage::rebuild() {
    grid_->clear();
    if (library_)
        for (const MediaItem& item : library_->items()) {
            // Audio is skipped before a tile is made, so a library holding nothing but audio still
            // shows the note.
            if (item.kind == MediaKind::audio) continue;
            auto* tile = new MediaTile(item, container_);
            // The item is captured by value, as the loop's reference does not outlive this pass
            // while the tile does.
            connect(tile, &MediaTile::tapped, this, [this, item] { onPick_(item); });
            connect(tile, &MediaTile::held, this, [this, item] { askToRemove(item); });
            grid_->addTile(tile);
        }
    pages_->setCurrentIndex(grid_->tiles().empty() ? 0 : 1);
}

void MyMediaPage::askToRemove(const MediaItem& item) {
    const auto l10n = AppLocalizations::of(this);
    // The confirmation waits for an answer, and this page may be destroyed meanwhile.
    const QPointer<MyMediaPage> alive(this);
    if (!confirmAction(this, l10n->removeFromLibraryTitle(), l10n->removeFromLibraryHint(item.name),
                       l10n->removeFromLibraryButton(), true))
        return;
    // The pointer is tested first because reading library_ already needs a living page.
    if (alive && library_) library_->remove(item);
}

}  // namespace brivon
