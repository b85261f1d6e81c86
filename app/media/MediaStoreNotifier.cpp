/*
 * Supplies the folders and the store that media paths are resolved against. init() reads both
 * folder providers, builds the store and publishes it as the notifier's state; requireMediaStore()
 * turns a state that is still null into an exception.
 */
#include "MediaStoreNotifier.h"

#include "BackgroundTask.h"

#include <QStandardPaths>

namespace brivon {

QString documentsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

const state::Provider<QString> mediaRootProvider{"mediaRoot", [](state::Ref&) { return documentsFolder(); }};

const state::Provider<QString> assetFolderProvider{"assetFolder",
                                                   [](state::Ref&) { return MediaStore::findAssetFolder(); }};

const state::NotifierProvider<MediaStoreNotifier> mediaStoreProvider{"mediaStore"};

QFuture<std::shared_ptr<const MediaStore>> MediaStoreNotifier::init() {
    // An existing store is returned as it is, so the folder providers are not read again.
    if (state()) return finishedFuture(state());
    auto store = std::make_shared<const MediaStore>(ref().read(mediaRootProvider), ref().read(assetFolderProvider));
    setState(store);
    return finishedFuture(std::shared_ptr<const MediaStore>(store));
}

std::shared_ptr<const MediaStore> requireMediaStore(const std::shared_ptr<const MediaStore>& store) {
    if (!store) throw MediaStoreNotReady();
    return store;
}

}  // namespace brivon
