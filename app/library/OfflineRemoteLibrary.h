#pragma once

#include "RemoteLibrary.h"
#include "media/MediaStore.h"

#include <memory>

namespace brivon {

// The remote library without a network side: items already under the media root count as
// downloaded; every download fails with RemoteLibraryUnavailable.
class OfflineRemoteLibrary final : public RemoteLibrary {
public:
    explicit OfflineRemoteLibrary(std::shared_ptr<const MediaStore> store) : store_(std::move(store)) {}

    bool isDownloaded(const LibraryItem& item) const override;
    QFuture<void> download(const LibraryItemPtr& item, std::function<void(double)> progress) override;

private:
    std::shared_ptr<const MediaStore> store_;
};

}  // namespace brivon
