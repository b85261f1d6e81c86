#pragma once

#include "LibraryCatalog.h"
#include "LibraryItem.h"
#include "state/Provider.h"

#include <QFuture>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

namespace brivon {

// A download that this build cannot make: no content-download address is configured (or the
// configured one was refused).
class RemoteLibraryUnavailable : public std::runtime_error {
public:
    RemoteLibraryUnavailable() : std::runtime_error("[biblioteca] biblioteca remota indisponível") {}
};

// The remote content library: its catalogue and its files under the media root. One per UI
// engine.
class RemoteLibrary {
public:
    // A poster larger than this is neither kept nor shown.
    static constexpr qint64 maxPosterBytes = 8 * 1024 * 1024;

    virtual ~RemoteLibrary() = default;

    // The current catalogue, fetched again when the last fetch is an hour old or there was none.
    // Never fails: without the network the held (or cached) catalogue stays.
    virtual QFuture<LibraryCatalogPtr> refresh() = 0;
    // The catalogue of the cache file, which becomes the current one; the current one when the
    // file is missing or unreadable.
    virtual LibraryCatalogPtr loadCached() = 0;
    // The item's media file exists (its poster is not needed). Synchronous.
    virtual bool isDownloaded(const LibraryItem& item) const = 0;
    // Brings the item's media file (and its poster) into place; `progress` hears 0..1. A second
    // call for an item on its way joins the running download.
    virtual QFuture<void> download(const LibraryItemPtr& item, std::function<void(double)> progress) = 0;
};

// The engine's remote library over its media store (MediaStoreNotReady before init), with the
// content-download address of the service addresses.
extern const state::Provider<std::shared_ptr<RemoteLibrary>> remoteLibraryProvider;

// How long a library download may go without receiving a byte.
extern const state::Provider<std::chrono::milliseconds> libraryIdleTimeoutProvider;

}  // namespace brivon
