/*
 * Prepares what the state container needs from the platform: the media store on disk and the
 * overrides that hand it and the messenger to the providers.
 */
#include "EngineStart.h"

#include "media/MediaStoreNotifier.h"
#include "platform/HostMessenger.h"

#include <stdexcept>

namespace brivon {

std::shared_ptr<const MediaStore> initEngineMediaStore() {
    const QString root = documentsFolder();
    // Without a documents folder there is no root for the store, so start-up ends here.
    if (root.isEmpty()) throw std::runtime_error("[brivon] o sistema não informa a pasta de documentos");
    return std::make_shared<const MediaStore>(root, MediaStore::findAssetFolder());
}

std::vector<state::Override> engineOverrides(ui::Messenger messenger, std::shared_ptr<const MediaStore> store) {
    return {
        hostMessengerProvider.overrideWithValue(std::move(messenger)),
        mediaStoreProvider.overrideWith([store] { return std::make_unique<MediaStoreNotifier>(store); }),
    };
}

}  // namespace brivon
