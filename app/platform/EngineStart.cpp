/*
 * Covers the steps around an engine's app: making its media store, handing store and messenger to
 * the container, and placing the root view on the surface.
 */
#include "EngineStart.h"

#include "media/MediaStoreNotifier.h"
#include "platform/HostMessenger.h"

#include <QVBoxLayout>
#include <QWidget>

#include <stdexcept>

namespace brivon {

std::shared_ptr<const MediaStore> initEngineMediaStore() {
    const QString root = documentsFolder();
    if (root.isEmpty()) throw std::runtime_error("[brivon] o sistema não informa a pasta de documentos");
    return std::make_shared<const MediaStore>(root, MediaStore::findAssetFolder());
}

std::vector<state::Override> engineOverrides(ui::Messenger messenger, std::shared_ptr<const MediaStore> store) {
    // The store is captured by shared pointer, so a notifier built later still finds it alive.
    return {
        hostMessengerProvider.overrideWithValue(std::move(messenger)),
        mediaStoreProvider.overrideWith([store] { return std::make_unique<MediaStoreNotifier>(store); }),
    };
}

void mountOnSurface(QWidget& surface, QWidget* root) {
    // A widget takes only one layout, so an existing one is reused with its own margins.
    if (!surface.layout()) {
        auto* layout = new QVBoxLayout(&surface);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    surface.layout()->addWidget(root);
}

}  // namespace brivon
