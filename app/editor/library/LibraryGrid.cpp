/*
 * Shows the library as category chips over one of three pages: a spinner, a status text or the
 * tile grid. A change of the built-in list or the remote catalogue runs rebuild(), which makes a
 * new listing and new chips and then has fillGrid() make the tiles; choosing a chip repeats only
 * fillGrid(). Download progress goes through followDownloads(), which updates the existing cards
 * without replacing them. A tap ends in onPick_, either at once or after a download that may
 * outlast the widget.
 */
#include "LibraryGrid.h"

#include "BuiltInLibrary.h"
#include "LibraryChip.h"
#include "LibraryTile.h"
#include "PosterPane.h"
#include "RemoteCard.h"
#include "analytics/Analytics.h"
#include "show/EditorClock.h"
#include "widgets/BusySpinner.h"
#include "widgets/MessagePlace.h"
#include "widgets/ScrollingArea.h"
#include "widgets/TileGrid.h"
#include "l10n/AppLocalizations.h"
#include "library/LibraryDownloads.h"
#include "library/RemoteCatalog.h"
#include "library/RemoteLibrary.h"
#include "media/MediaStoreNotifier.h"
#include "state/Container.h"
#include "state/ErrorText.h"
#include "state/WhenFinished.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace brivon {

namespace {

// The type of the failure, as a name a person can read.
QString errorTypeName(const std::exception_ptr& error) {
    // Null only until the first handler sets it; the other handler returns, so the code below has
    // a type. The pointer stays valid after the handler because type_info objects live until the
    // program ends.
    const std::type_info* type = nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        type = &typeid(e);
    } catch (...) {
        return QStringLiteral("unknown");
    }
    int status = 0;
    // Turns a mangled name such as St13runtime_error into std::runtime_error. The buffer comes
    // from malloc, hence std::free once the QString holds its own copy; on failure the raw name is
    // used, and freeing null does nothing.
    char* readable = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    const QString name = QString::fromUtf8(status == 0 && readable ? readable : type->name());
    std::free(readable);
    return name;
}

}  // namespace

LibraryGrid::LibraryGrid(state::Container& container, Pick onPick, std::optional<QString> selectedId, bool showHeader,
                         QWidget* parent)
    : QWidget(parent),
      container_(container),
      onPick_(std::move(onPick)),
      selectedId_(std::move(selectedId)),
      chipRow_(new QWidget),
      pages_(new QStackedWidget(this)),
      loading_(new QWidget),
      status_(new QLabel),
      grid_(new TileGrid(maxTileWidth, gap, LibraryTile::pictureRatio, LibraryTile::captionHeight)) {
    const auto l10n = AppLocalizations::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(8);
    // Without a header count_ stays null, which is why rebuild() tests it before setting the text.
    if (showHeader) {
        auto* header = new QHBoxLayout;
        auto* title = new QLabel(l10n->libraryHeader(), this);
        title->setProperty("textStyle", QStringLiteral("titleMedium"));
        count_ = new QLabel(this);
        count_->setProperty("textStyle", QStringLiteral("caption"));
        header->addWidget(title);
        header->addStretch();
        header->addWidget(count_);
        column->addLayout(header);
    }
    auto* chips = new QHBoxLayout(chipRow_);
    chips->setContentsMargins(0, 0, 0, 4);
    chips->setSpacing(8);
    QScrollArea* chipArea = makeScrollingArea(chipRow_, Qt::Horizontal, this);
    chipArea->setFixedHeight(46);
    column->addWidget(chipArea);

    auto* spinnerBox = new QVBoxLayout(loading_);
    spinnerBox->addWidget(new BusySpinner(32, loading_), 0, Qt::AlignCenter);
    status_->setAlignment(Qt::AlignCenter);
    status_->setWordWrap(true);
    status_->setProperty("textStyle", QStringLiteral("secondary"));
    auto* gridPage = new QWidget;
    auto* gridColumn = new QVBoxLayout(gridPage);
    gridColumn->setContentsMargins(0, 0, 0, 0);
    gridColumn->addWidget(grid_);
    gridColumn->addStretch();
    // The order matters: rebuild() selects the grid page by its index 2, the other two by pointer.
    pages_->addWidget(loading_);
    pages_->addWidget(status_);
    pages_->addWidget(makeScrollingArea(gridPage, Qt::Vertical, this));
    column->addWidget(pages_, 1);

    const auto refresh = [this](const auto&) { rebuild(); };
    const auto failed = [this](std::exception_ptr) { rebuild(); };
    subscriptions_.push_back(container_.listen(libraryProvider, refresh, failed));
    subscriptions_.push_back(container_.listen(remoteCatalogProvider, refresh, failed));
    // Progress does not go through rebuild(), so tiles and posters that are already loaded stay in
    // place.
    subscriptions_.push_back(container_.listen(libraryDownloadsProvider, [this](const DownloadMap&) { followDownloads(); }));
    rebuild();
}

// Gives the chips in order of creation, since Qt appends a new child to its parent's list;
// selectCategory() depends on that order. The cast also drops the row's layout, which is a child
// too.
std::vector<LibraryChip*> LibraryGrid::chips() const {
    std::vector<LibraryChip*> result;
    for (QObject* child : chipRow_->children())
        if (auto* chip = qobject_cast<LibraryChip*>(child)) result.push_back(chip);
    return result;
}

std::vector<LibraryTile*> LibraryGrid::tiles() const {
    std::vector<LibraryTile*> result;
    // The cast holds because fillGrid(), the only place that adds to the grid, adds LibraryTile
    // objects.
    for (QWidget* tile : grid_->tiles()) result.push_back(static_cast<LibraryTile*>(tile));
    return result;
}

QString LibraryGrid::statusText() const {
    return pages_->currentWidget() == status_ ? status_->text() : QString();
}

// Starts afresh on each call: chips and tiles of the earlier listing go first, so that none
// outlast a switch to the error or loading page.
void LibraryGrid::rebuild() {
    const auto l10n = AppLocalizations::of(this);
    const state::AsyncValue<LibraryEffects> builtIn = container_.read(libraryProvider);
    for (LibraryChip* chip : chips()) delete chip;
    grid_->clear();
    if (builtIn.hasError()) {
        qWarning().noquote() << "[library] biblioteca indisponível:" << state::errorText(builtIn.error());
        status_->setText(l10n->libraryUnavailable(l10n->failure(builtIn.error())));
        pages_->setCurrentWidget(status_);
        return;
    }
    if (!builtIn.hasValue()) {
        pages_->setCurrentWidget(loading_);
        return;
    }
    LibraryCatalogPtr catalog;
    // A read that throws leaves the pointer null, and an empty catalogue takes its place below, so
    // the built-in effects still appear.
    try {
        catalog = container_.read(remoteCatalogProvider);
    } catch (...) {
    }
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(container_.read(editorClockProvider)->wallMillis());
    listing_ = LibraryListing::of(*builtIn.valueOrNull(), catalog ? *catalog : LibraryCatalog{}, now, *l10n);
    // The chosen category may be missing from the new listing. Going back to all effects avoids an
    // empty grid with no chip checked.
    if (category_ && !listing_.categories.contains(*category_)) category_.reset();
    if (count_) count_->setText(l10n->libraryCount(static_cast<int>(builtIn.valueOrNull()->size())));

    // The stretch added by the previous rebuild is still in the row; if it stayed, the new chips
    // would be placed after it.
    auto* row = static_cast<QHBoxLayout*>(chipRow_->layout());
    while (QLayoutItem* item = row->takeAt(0)) delete item;
    auto* all = new LibraryChip(l10n->libraryAllChip(), false, {}, chipRow_);
    all->setChecked(!category_);
    connect(all, &QAbstractButton::clicked, this, [this] { selectCategory(std::nullopt); });
    row->addWidget(all);
    for (const QString& category : listing_.categories) {
        auto* chip = new LibraryChip(category, listing_.featured.contains(category),
                                     listing_.fresh.contains(category) ? l10n->libraryNewBadge() : QString(), chipRow_);
        chip->setChecked(category_ == category);
        connect(chip, &QAbstractButton::clicked, this, [this, category] { selectCategory(category); });
        row->addWidget(chip);
    }
    row->addStretch();
    fillGrid();
    pages_->setCurrentIndex(2);
}

void LibraryGrid::setSelectedId(std::optional<QString> id) {
    if (id == selectedId_) return;
    selectedId_ = std::move(id);
    // Only the highlight changes here. Tiles made later take theirs from selectedId_ in
    // fillGrid().
    for (LibraryTile* tile : tiles()) tile->picture()->setSelected(selectedId_ == tile->effect()->id);
}

void LibraryGrid::fillGrid() {
    const auto l10n = AppLocalizations::of(this);
    // selectCategory() comes here without passing through rebuild(), so the old tiles have to be
    // removed here as well.
    grid_->clear();
    for (const LibraryEffectPtr& effect : listing_.shown(category_, *l10n)) {
        auto* tile = new LibraryTile(effect, pictureFor(*effect), effect->displayName(*l10n));
        tile->picture()->setSelected(selectedId_ == effect->id);
        // The lambda holds its own shared pointer, so the effect does not depend on listing_,
        // which the next rebuild() replaces.
        connect(tile, &LibraryTile::tapped, this, [this, effect] { tap(effect); });
        grid_->addTile(tile);
    }
    // Brings the new cards up to date with downloads already running; otherwise they would wait
    // for the next change of the download map.
    followDownloads();
}

// Returns a pane without a parent, which LibraryTile then adopts. A built-in poster is decoded in
// the background and appears later. A remote effect gets a RemoteCard only while there is a media
// store; otherwise it gets a bare placeholder, which followDownloads() passes over.
PosterPane* LibraryGrid::pictureFor(const LibraryEffect& effect) {
    std::shared_ptr<const MediaStore> store = container_.read(mediaStoreProvider);
    if (!effect.isRemote()) {
        auto* pane = new PosterPane(QStringLiteral("film"));
        if (store)
            if (const std::optional<QString> poster = store->resolve(effect.poster))
                loadPoster(pane, *poster, RemoteCard::posterWidth);
        return pane;
    }
    const std::shared_ptr<RemoteLibrary> library = remoteLibrary();
    const bool downloaded = library && library->isDownloaded(*effect.remoteItem);
    if (!store) return new PosterPane(effect.isImage() ? QStringLiteral("image") : QStringLiteral("film"));
    return new RemoteCard(effect, *store, downloaded, container_.read(contentDownloadBaseProvider));
}

std::shared_ptr<RemoteLibrary> LibraryGrid::remoteLibrary() const {
    try {
        return container_.read(remoteLibraryProvider);
    } catch (...) {
        // No media store: nothing is downloaded, and nothing can be.
        return nullptr;
    }
}

void LibraryGrid::selectCategory(const std::optional<QString>& category) {
    category_ = category;
    const std::vector<LibraryChip*> all = chips();
    // Chip 0 is "All", so chip i belongs to category i - 1: with categories A and B, choosing B
    // checks chip 2 through value(1). The chips are checked anew rather than rebuilt, because
    // rebuild() would delete the one whose click is being handled.
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i]->setChecked(i == 0 ? !category_ : category_ == listing_.categories.value(static_cast<int>(i) - 1));
    fillGrid();
}

void LibraryGrid::followDownloads() {
    const DownloadMap downloads = container_.read(libraryDownloadsProvider);
    const std::shared_ptr<RemoteLibrary> library = remoteLibrary();
    for (LibraryTile* tile : tiles()) {
        auto* card = qobject_cast<RemoteCard*>(tile->picture());
        if (!card) continue;
        const LibraryEffect& effect = *tile->effect();
        // An id missing from the map has no running download and yields nullopt instead of a
        // fraction. remoteItem can be dereferenced because pictureFor() makes cards for remote
        // effects only.
        const auto running = downloads.constFind(effect.id);
        card->setDownload(running == downloads.constEnd() ? std::nullopt : std::optional<double>(*running),
                          library && library->isDownloaded(*effect.remoteItem));
    }
}

void LibraryGrid::tap(const LibraryEffectPtr& effect) {
    if (!effect->isRemote()) {
        onPick_(effect);
        return;
    }
    // A tap while the item is still downloading does nothing, so it causes neither a second
    // download nor a second pick.
    if (container_.read(libraryDownloadsProvider).contains(effect->id)) return;
    const std::shared_ptr<RemoteLibrary> library = remoteLibrary();
    if (library && library->isDownloaded(*effect->remoteItem)) {
        onPick_(effect);
        return;
    }
    // Fetched before the download starts, since the completion handler may run after the grid is
    // gone and cannot reach container_ through it.
    const std::shared_ptr<Analytics> analytics = container_.read(analyticsProvider);
    const QString collection = effect->collection->id;
    auto elapsed = std::make_shared<QElapsedTimer>();
    // Started before the download is requested, so that "ms" covers the whole of it.
    elapsed->start();
    QFuture<void> download = container_.notifier(libraryDownloadsProvider).download(effect->remoteItem);
    QPointer<LibraryGrid> self(this);
    // The outcome is recorded even when the grid is gone; only picking and the message need it.
    state::whenFinished(download, QCoreApplication::instance(), [self, effect, analytics, collection, elapsed](QFuture<void> done) {
        // waitForFinished() rethrows the exception stored by a failed download, which is what
        // separates the two outcomes here.
        try {
            done.waitForFinished();
        } catch (...) {
            analytics->track(QStringLiteral("library.download_failed"),
                             {{QStringLiteral("id"), effect->id},
                              {QStringLiteral("collection"), collection},
                              {QStringLiteral("error"), errorTypeName(std::current_exception())}});
            if (self) MessagePlace::showMessage(self, AppLocalizations::of(self)->libraryDownloadFailed());
            return;
        }
        analytics->track(QStringLiteral("library.download"), {{QStringLiteral("id"), effect->id},
                                                               {QStringLiteral("collection"), collection},
                                                               {QStringLiteral("bytes"), effect->remoteItem->bytes},
                                                               {QStringLiteral("ms"), elapsed->elapsed()}});
        if (self) self->onPick_(effect);
    });
}

}  // namespace brivon
