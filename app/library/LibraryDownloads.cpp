/*
 * Runs library downloads and publishes their progress as a map from item id to fraction. An entry
 * exists from the start of a download until it ends, whether it succeeds or fails.
 */
#include "LibraryDownloads.h"

#include "RemoteLibrary.h"
#include "media/BackgroundTask.h"

#include <QPromise>

namespace brivon {

const state::NotifierProvider<LibraryDownloads> libraryDownloadsProvider{"libraryDownloads"};

QFuture<void> LibraryDownloads::download(const LibraryItemPtr& item) {
    const std::shared_ptr<RemoteLibrary> library = ref().read(remoteLibraryProvider);
    if (library->isDownloaded(*item)) return finishedFuture();
    const QString id = item->id();
    setProgress(id, 0.0);
    auto last = std::make_shared<double>(0.0);
    QFuture<void> running = library->download(item, [this, id, last](double value) {
        // Skips steps under 0.02 to limit state changes: after 0.50, 0.51 is dropped and 0.53
        // published. A value of 1 or more gets through regardless.
        if (value < *last + 0.02 && value < 1) return;
        *last = value;
        // A report arriving after the entry was removed must not bring it back.
        if (state().contains(id)) setProgress(id, value);
    });
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    running.then(QtFuture::Launch::Sync, [this, id, done](QFuture<void> finished) {
        // The entry goes first, so whoever waits on the returned future finds it already removed.
        setProgress(id, std::nullopt);
        try {
            // Rethrows the download's failure, which is then passed on to the returned future.
            finished.waitForFinished();
        } catch (...) {
            done->setException(std::current_exception());
        }
        done->finish();
    });
    return done->future();
}

void LibraryDownloads::setProgress(const QString& id, std::optional<double> progress) {
    // Changes a copy and hands it to setState, so the current state is never edited in place.
    DownloadMap next = state();
    if (progress)
        next.insert(id, *progress);
    else
        next.remove(id);
    setState(std::move(next));
}

}  // namespace brivon
