#pragma once

#include "RemoteLibrary.h"
#include "media/MediaStore.h"
#include "net/MediaDownload.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QUrl>

#include <memory>
#include <optional>

namespace brivon {

// The remote library over HTTP: the catalogue "<base>/library/catalog.json" (kept in
// "collections/catalog.json") and the items' files, streamed into "collections/" with their
// SHA-256 and size checked. Without a base it keeps the cached catalogue and downloads nothing.
// Lives on the UI thread; a fetched catalogue is parsed and kept off it.
class RemoteLibraryService final : public RemoteLibrary {
public:
    struct Options {
        // The content-download base; none disables the network side.
        std::optional<QUrl> base;
        // "<version>+<build>", or none when unknown.
        std::optional<QString> appVersion;
        std::chrono::milliseconds idleTimeout{30000};
        std::chrono::milliseconds catalogueTimeout{15000};
    };

    RemoteLibraryService(std::shared_ptr<const MediaStore> store, Options options);
    ~RemoteLibraryService() override;

    QFuture<LibraryCatalogPtr> refresh() override;
    LibraryCatalogPtr loadCached() override;
    bool isDownloaded(const LibraryItem& item) const override;
    QFuture<void> download(const LibraryItemPtr& item, std::function<void(double)> progress) override;

private:
    QUrl libraryUrl(const QString& path) const;
    // The absolute file of a media path under "collections/", its folder made; none when the
    // path is not one or leads elsewhere.
    std::optional<QString> collectionsFile(const QString& mediaPath) const;
    QFuture<void> fetchItem(const LibraryItemPtr& item, std::function<void(double)> progress);
    QFuture<void> fetchFile(const QUrl& url, const QString& target, const MediaDownload::Limits& limits,
                            const MediaDownload::Expected& expected, const QString& itemId,
                            std::function<void(double)> progress);

    std::shared_ptr<const MediaStore> store_;
    Options options_;
    LibraryCatalogPtr catalog_;
    std::optional<QDateTime> fetchedAt_;
    std::optional<QFuture<LibraryCatalogPtr>> refreshing_;
    QMap<QString, QFuture<void>> inFlight_;
    // Owns every continuation, so none outlives the service.
    QObject context_;
};

}  // namespace brivon
