/*
 * Builds a tile from a media item and turns input on it into two requests: a tap, handled by the
 * base class, and held(), which asks for removal. A long press, a right click and the Delete key
 * all end in held(). The picture is chosen by media kind, with name and size stacked below it.
 */
#include "MediaTile.h"

#include "MediaSizeText.h"
#include "widgets/ElidedLabel.h"
#include "widgets/PressAndHold.h"
#include "editor/library/PosterPane.h"
#include "media/MediaStoreNotifier.h"
#include "media/VideoThumbnail.h"
#include "state/Container.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace brivon {

namespace {

// An image whose path the store cannot resolve, or a missing store, leaves the pane without a
// loaded poster; the tile itself is still built.
QWidget* pictureOf(const MediaItem& item, state::Container& container) {
    if (item.kind == MediaKind::video) return new VideoThumbnail(item.path(), container);
    auto* pane = new PosterPane(QStringLiteral("image"));
    if (const auto store = container.read(mediaStoreProvider))
        if (const std::optional<QString> file = store->resolve(item.path())) loadPoster(pane, *file, MediaTile::decodeWidth);
    return pane;
}

}  // namespace

// The picture is made from item_, not from the moved-from parameter, which relies on item_ being
// declared before picture_.
MediaTile::MediaTile(MediaItem item, state::Container& container, QWidget* parent)
    : TapTile(parent), item_(std::move(item)), picture_(pictureOf(item_, container)), hold_(new PressAndHold(this)) {
    setAccessibleName(item_.name);
    // Mouse events pass through the picture to the tile, which would otherwise miss presses that
    // land on it.
    picture_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    picture_->setParent(this);
    column->addWidget(picture_, 1);
    auto* name = new ElidedLabel(item_.name, this);
    name->setProperty("textStyle", QStringLiteral("bodySmall"));
    column->addWidget(name);
    auto* size = new QLabel(mediaSizeText(item_.size), this);
    size->setProperty("textStyle", QStringLiteral("caption"));
    column->addWidget(size);
    connect(hold_, &PressAndHold::holdStarted, this, [this] { emit held(); });
}

// A press that already counted as a hold is refused as a tap, so asking to remove an item does not
// pick it as well.
bool MediaTile::acceptsTap() const {
    return !hold_->held();
}

// The right button acts on release and only inside the tile, so dragging off before letting go
// raises no held().
void MediaTile::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton && rect().contains(event->position().toPoint()))
        emit held();
    else
        TapTile::mouseReleaseEvent(event);
}

void MediaTile::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete)
        emit held();
    else
        TapTile::keyPressEvent(event);
}

}  // namespace brivon
