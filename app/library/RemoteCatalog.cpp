/*
 * Wires the library's providers together and builds the addresses of its files. The configured
 * base flows into the service's options and, through the two URL functions, into file and poster
 * addresses that share one layout.
 */
#include "RemoteCatalog.h"

#include "LibraryCatalogJson.h"
#include "RemoteCatalogNotifier.h"
#include "RemoteLibraryService.h"
#include "media/MediaStoreNotifier.h"
#include "settings/ServiceAddresses.h"
#include "platform/AppVersion.h"

namespace brivon {

const state::Provider<LibraryCatalogPtr> remoteCatalogProvider{
    "remoteCatalog", [](state::Ref& ref) { return ref.watch(remoteCatalogNotifierProvider); }};

const state::Provider<QUrl> contentDownloadBaseProvider{
    "contentDownloadBase", [](state::Ref& ref) { return ref.read(serviceAddressesProvider).libraryBaseUrl; }};

const state::Provider<std::chrono::milliseconds> libraryIdleTimeoutProvider{
    "libraryIdleTimeout", [](state::Ref&) { return std::chrono::milliseconds(30000); }};

const state::Provider<std::shared_ptr<RemoteLibrary>> remoteLibraryProvider{
    "remoteLibrary", [](state::Ref& ref) -> std::shared_ptr<RemoteLibrary> {
        const QUrl base = ref.watch(contentDownloadBaseProvider);
        // An empty base becomes nullopt, since the service tells "no network side" by the missing
        // optional and not by an empty URL.
        return std::make_shared<RemoteLibraryService>(
            requireMediaStore(ref.watch(mediaStoreProvider)),
            RemoteLibraryService::Options{.base = base.isEmpty() ? std::nullopt : std::optional<QUrl>(base),
                                          .appVersion = ref.read(startupAppVersionProvider),
                                          .idleTimeout = ref.read(libraryIdleTimeoutProvider)});
    }};

QUrl libraryFileUrl(const QUrl& base, const QString& path) {
    QUrl url = base;
    // Trailing slashes go first so that the joined path has no doubled one: base path "/cdn//"
    // with "a/b.jpg" gives "/cdn/library/a/b.jpg".
    QString basePath = base.path();
    while (basePath.endsWith(u'/')) basePath.chop(1);
    url.setPath(basePath + QStringLiteral("/library/") + path);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

std::optional<QUrl> remotePosterUrl(const QUrl& base, const QString& posterPath) {
    // The base is judged before the path, so an empty or relative base yields none.
    if (!base.isValid() || base.scheme() != QLatin1String("https") || base.host().isEmpty()) return std::nullopt;
    if (!isSafeLibraryFile(posterPath)) return std::nullopt;
    return libraryFileUrl(base, posterPath);
}

}  // namespace brivon
