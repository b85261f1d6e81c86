#pragma once

#include "MediaStore.h"
#include "state/Notifier.h"
#include "state/Provider.h"

#include <QFuture>
#include <QString>

#include <memory>

namespace brivon {

// The user's documents folder, as the platform reports it; empty when it has none.
QString documentsFolder();

// The folder that becomes the media root: the user's documents folder. Tests and other engines
// give another through an override.
extern const state::Provider<QString> mediaRootProvider;
// The application's asset folder, found beside the executable.
extern const state::Provider<QString> assetFolderProvider;

// Holds the engine's one MediaStore: none until init().
class MediaStoreNotifier : public state::Notifier<std::shared_ptr<const MediaStore>> {
public:
    // An engine whose entrypoint made its store before the container starts with it.
    explicit MediaStoreNotifier(std::shared_ptr<const MediaStore> initialised = nullptr)
        : initialised_(std::move(initialised)) {}

    // The store, made from the media root the first time and kept for the engine's life.
    QFuture<std::shared_ptr<const MediaStore>> init();

protected:
    std::shared_ptr<const MediaStore> build(state::Ref&) override { return initialised_; }

private:
    std::shared_ptr<const MediaStore> initialised_;
};

extern const state::NotifierProvider<MediaStoreNotifier> mediaStoreProvider;

// The initialised store; MediaStoreNotReady before init().
std::shared_ptr<const MediaStore> requireMediaStore(const std::shared_ptr<const MediaStore>& store);

}  // namespace brivon
