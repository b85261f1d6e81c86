#pragma once

#include "LibraryItem.h"
#include "state/Provider.h"

#include <QFuture>

#include <functional>
#include <memory>
#include <stdexcept>

namespace brivon {

// A download that this build cannot make: the remote catalogue and its downloads are not there.
class RemoteLibraryUnavailable : public std::runtime_error {
public:
    RemoteLibraryUnavailable() : std::runtime_error("[library] biblioteca remota indisponível") {}
};

// The remote content library's files under the media root: whether an item is there, and its
// download. One per UI engine.
class RemoteLibrary {
public:
    virtual ~RemoteLibrary() = default;

    // The item's media file exists (its poster is not needed). Synchronous.
    virtual bool isDownloaded(const LibraryItem& item) const = 0;
    // Brings the item's media file (and its poster) into place; `progress` hears 0..1.
    virtual QFuture<void> download(const LibraryItemPtr& item, std::function<void(double)> progress) = 0;
};

// The engine's remote library over its media store (MediaStoreNotReady before init). This build
// knows no catalogue: it finds files that are already there and downloads nothing.
extern const state::Provider<std::shared_ptr<RemoteLibrary>> remoteLibraryProvider;

}  // namespace brivon
