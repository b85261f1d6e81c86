/*
 * Publishes the cached catalogue synchronously and replaces it when the refresh that build started
 * delivers.
 */
#include "RemoteCatalogNotifier.h"

#include "RemoteLibrary.h"
#include "state/WhenFinished.h"

namespace brivon {

const state::NotifierProvider<RemoteCatalogNotifier> remoteCatalogNotifierProvider{"remoteCatalogNotifier"};

LibraryCatalogPtr RemoteCatalogNotifier::build(state::Ref& ref) {
    const std::shared_ptr<RemoteLibrary> library = ref.watch(remoteLibraryProvider);
    const int generation = ++generation_;
    const LibraryCatalogPtr cached = library->loadCached();
    state::whenFinished(library->refresh(), &context_, [this, generation](QFuture<LibraryCatalogPtr> refreshed) {
        // A rebuild raises generation_, so an older refresh cannot overwrite the newer state; a
        // future without a result is skipped because result() needs one.
        if (generation != generation_ || refreshed.resultCount() == 0) return;
        setState(refreshed.result());
    });
    return cached;
}

}  // namespace brivon
