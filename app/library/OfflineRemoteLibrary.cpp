/*
 * Answers for the library from the disk alone: an item is present if its media path resolves to a
 * regular file, and a download ends at once in a failed future.
 */
#include "OfflineRemoteLibrary.h"

#include "media/BackgroundTask.h"
#include "media/MediaStoreNotifier.h"

#include <QFileInfo>

namespace brivon {

const state::Provider<std::shared_ptr<RemoteLibrary>> remoteLibraryProvider{
    "remoteLibrary", [](state::Ref& ref) -> std::shared_ptr<RemoteLibrary> {
        return std::make_shared<OfflineRemoteLibrary>(requireMediaStore(ref.watch(mediaStoreProvider)));
    }};

bool OfflineRemoteLibrary::isDownloaded(const LibraryItem& item) const {
    const std::optional<QString> file = store_->resolve(item.paint->path());
    return file && QFileInfo(*file).isFile();
}

QFuture<void> OfflineRemoteLibrary::download(const LibraryItemPtr&, std::function<void(double)>) {
    try {
        // Thrown and caught on the spot because failedFuture takes no argument and so is called
        // while the exception is being handled.
        throw RemoteLibraryUnavailable();
    } catch (...) {
        return failedFuture<void>();
    }
}

}  // namespace brivon
