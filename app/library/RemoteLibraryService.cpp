/*
 * Fetches the catalogue and the items' files over HTTP and hands results back through futures. A
 * refresh sends the request, parses the body in the background and swaps catalog_ in a
 * continuation; on failure it settles with the held or cached catalogue. A download goes through
 * inFlight_ first, then the path check, the optional poster and at last the media file. The
 * members are touched in methods and in continuations bound to context_, while background work
 * gets copies, so there is no locking.
 */
#include "RemoteLibraryService.h"

#include "LibraryCatalogJson.h"
#include "LibraryHttpError.h"
#include "LibraryIntegrityException.h"
#include "RemoteCatalog.h"
#include "media/BackgroundTask.h"
#include "media/FileOps.h"
#include "net/MediaDownload.h"
#include "platform/HttpExchange.h"
#include "platform/HttpFailure.h"
#include "state/WhenFinished.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPromise>

#include <algorithm>

namespace brivon {

namespace {

// One limit serves both the HTTP answer and the read of the cache file, so a text accepted from
// the network is not too large to load again.
constexpr qint64 maxCatalogueBytes = 16 * 1024 * 1024;
const QString catalogueMediaPath = QStringLiteral("collections/catalog.json");

// Stands in for "no catalogue" so that catalog_ is never null; refresh reads its collections
// without a check.
LibraryCatalogPtr emptyCatalogue() { return std::make_shared<const LibraryCatalog>(); }

// Parses a catalogue text: none when rejected; throws when it cannot be read.
std::optional<LibraryCatalog> parseCatalogue(const QByteArray& text, const std::optional<QString>& appVersion) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) throw LibraryCatalogFormatError(error.errorString().toStdString());
    if (!document.isObject()) throw LibraryCatalogFormatError("[biblioteca] o catálogo não é um objeto JSON");
    return libraryCatalogFromJson(document.object(), appVersion);
}

// Parses a fetched catalogue and keeps its text in `file`; a failed write is only logged. Runs
// off the UI thread: the text may be up to the cache's size.
std::optional<LibraryCatalog> acceptCatalogue(const QByteArray& text, const std::optional<QString>& appVersion,
                                              const std::optional<QString>& file) {
    // Parsing comes before writing: a text that throws here leaves the earlier cache file alone. A
    // readable but rejected one (nullopt) is still written, and the caller then shows an empty
    // catalogue.
    std::optional<LibraryCatalog> parsed = parseCatalogue(text, appVersion);
    try {
        // Thrown inside the try so that a refused path is logged like a failed write and the
        // parsed catalogue is still returned.
        if (!file) throw FileError(QStringLiteral("[biblioteca] caminho do catálogo recusado"));
        fileops::writeAtomically(*file, text);
    } catch (const std::exception& error) {
        qWarning().noquote() << "[biblioteca] não foi possível guardar o catálogo:" << error.what();
    }
    return parsed;
}

}  // namespace

RemoteLibraryService::RemoteLibraryService(std::shared_ptr<const MediaStore> store, Options options)
    : store_(std::move(store)), options_(std::move(options)), catalog_(emptyCatalogue()) {}

RemoteLibraryService::~RemoteLibraryService() = default;

QUrl RemoteLibraryService::libraryUrl(const QString& path) const {
    // Precondition: options_.base is set. refresh and fetchItem test it before they get here.
    return libraryFileUrl(*options_.base, path);
}

std::optional<QString> RemoteLibraryService::collectionsFile(const QString& mediaPath) const {
    if (!mediaPath.startsWith(QLatin1String("collections/"))) return std::nullopt;
    const std::optional<QString> file = store_->resolve(mediaPath);
    if (!file) return std::nullopt;
    // The folder has to exist before the check below, because canonicalFilePath returns an empty
    // string for a path that does not.
    fileops::makeFolder(QFileInfo(*file).absolutePath());
    // The folder as it really is (links followed) must still lie below "collections".
    const QString collections = QFileInfo(store_->root() + QStringLiteral("/collections")).canonicalFilePath();
    const QString folder = QFileInfo(QFileInfo(*file).absolutePath()).canonicalFilePath();
    // The added slash keeps a sibling out: "/m/collections-old" starts with "/m/collections" but
    // not with "/m/collections/".
    if (collections.isEmpty() || (folder != collections && !folder.startsWith(collections + u'/'))) {
        qWarning().noquote() << "[biblioteca] caminho fora de collections recusado:" << mediaPath;
        return std::nullopt;
    }
    // The file name is joined to the canonical folder instead of being resolved itself, as the
    // file usually does not exist yet.
    return folder + u'/' + QFileInfo(*file).fileName();
}

LibraryCatalogPtr RemoteLibraryService::loadCached() {
    try {
        const std::optional<QString> file = store_->resolve(catalogueMediaPath);
        if (!file || !QFileInfo(*file).isFile()) return catalog_;
        const std::optional<LibraryCatalog> cached = parseCatalogue(fileops::readFile(*file, maxCatalogueBytes), options_.appVersion);
        // A rejected cache file empties the catalogue, whereas one that cannot be read throws and
        // leaves catalog_ as it was.
        catalog_ = cached ? std::make_shared<const LibraryCatalog>(*cached) : emptyCatalogue();
    } catch (const std::exception& error) {
        qWarning().noquote() << "[biblioteca] catálogo guardado ilegível:" << error.what();
    }
    return catalog_;
}

QFuture<LibraryCatalogPtr> RemoteLibraryService::refresh() {
    // Only a fetch whose text could be parsed sets fetchedAt_, so a failed one is tried again at
    // the next call. At 3599 seconds the held catalogue is returned, at 3600 a new fetch starts.
    if (fetchedAt_ && fetchedAt_->secsTo(QDateTime::currentDateTime()) < 3600) return finishedFuture(catalog_);
    if (!options_.base) {
        if (catalog_->collections.empty()) loadCached();
        return finishedFuture(catalog_);
    }
    // Callers that arrive during a fetch share its future, so one request runs at a time.
    if (refreshing_) return *refreshing_;
    auto promise = std::make_shared<QPromise<LibraryCatalogPtr>>();
    promise->start();
    refreshing_ = promise->future();
    HttpRequest request;
    request.url = libraryUrl(QStringLiteral("catalog.json"));
    HttpOptions options;
    options.timeout = options_.catalogueTimeout;
    options.maxBytes = maxCatalogueBytes;
    // Every path of the fetch ends here, exactly once. refreshing_ is cleared before the promise
    // finishes, so whoever reacts to the result can call refresh again without joining the
    // finished fetch. The result is whatever catalog_ holds by then, which is why the future does
    // not carry an error.
    const auto settle = [this, promise] {
        refreshing_.reset();
        promise->addResult(catalog_);
        promise->finish();
    };
    const auto failed = [this, settle](const std::exception& error) {
        qWarning().noquote() << "[biblioteca] catálogo não atualizado:" << error.what();
        // The cache is read only when nothing is held; a filled catalogue from an earlier fetch is
        // kept.
        if (catalog_->collections.empty()) loadCached();
        settle();
    };
    state::whenFinished(sendHttp(context_, request, options), &context_, [this, settle, failed](QFuture<HttpAnswer> answered) {
        try {
            const HttpAnswer answer = answered.result();
            if (answer.status != 200) {
                if (catalog_->collections.empty()) loadCached();
                settle();
                return;
            }
            // Resolved here, before the background task starts, so that the task needs no access
            // to the service. A refused path arrives there as nullopt and costs only the cache
            // copy.
            const std::optional<QString> file = collectionsFile(catalogueMediaPath);
            QFuture<std::optional<LibraryCatalog>> parsing =
                runInBackground([text = answer.body, appVersion = options_.appVersion, file] {
                    return acceptCatalogue(text, appVersion, file);
                });
            // This continuation runs after the surrounding try block has been left, so it needs
            // its own.
            state::whenFinished(parsing, &context_, [this, settle, failed](QFuture<std::optional<LibraryCatalog>> parsed) {
                try {
                    // result() rethrows what the parser threw, which skips the two assignments
                    // below and leaves both the time and the catalogue unchanged. A rejected
                    // catalogue does not throw: it counts as fetched and empties the list.
                    const std::optional<LibraryCatalog> accepted = parsed.result();
                    fetchedAt_ = QDateTime::currentDateTime();
                    catalog_ = accepted ? std::make_shared<const LibraryCatalog>(*accepted) : emptyCatalogue();
                    settle();
                } catch (const std::exception& error) {
                    failed(error);
                }
            });
        } catch (const std::exception& error) {
            failed(error);
        }
    });
    return promise->future();
}

bool RemoteLibraryService::isDownloaded(const LibraryItem& item) const {
    const std::optional<QString> file = store_->resolve(item.paint->path());
    return file && QFileInfo(*file).isFile();
}

QFuture<void> RemoteLibraryService::download(const LibraryItemPtr& item, std::function<void(double)> progress) {
    const QString id = item->id();
    // A finished future can still be in the map until its continuation has run; the isFinished
    // test makes a retry start anew instead of receiving the old failure. When a call joins, its
    // own progress callback is dropped and only the first caller's is used.
    if (const auto running = inFlight_.constFind(id); running != inFlight_.constEnd() && !running->isFinished())
        return *running;
    QFuture<void> started = fetchItem(item, std::move(progress));
    inFlight_.insert(id, started);
    state::whenFinished(started, &context_, [this, id](QFuture<void>) {
        // The entry is looked up again because a retry may have replaced it under the same id; a
        // future still running there must stay.
        if (const auto entry = inFlight_.constFind(id); entry != inFlight_.constEnd() && entry->isFinished())
            inFlight_.remove(id);
    });
    return started;
}

QFuture<void> RemoteLibraryService::fetchItem(const LibraryItemPtr& item, std::function<void(double)> progress) {
    try {
        if (!options_.base) throw RemoteLibraryUnavailable();
        // An item already in place succeeds without a request and without any progress call.
        if (isDownloaded(*item)) return finishedFuture();
        const std::optional<QString> media = collectionsFile(item->paint->path());
        if (!media) throw FileError(QStringLiteral("[biblioteca] caminho recusado para ") + item->id());
        auto done = std::make_shared<QPromise<void>>();
        done->start();
        const MediaDownload::Limits limits{.idle = options_.idleTimeout};
        // Captures by value, since with a poster this runs after fetchItem has returned.
        const auto fetchMedia = [this, item, media = *media, limits, progress, done] {
            state::whenFinished(fetchFile(libraryUrl(item->file), media, limits, {.sha256 = item->sha256, .bytes = item->bytes},
                                          item->id(), progress),
                                &context_, [done](QFuture<void> fetched) {
                                    try {
                                        // For a QFuture<void> this is the call that rethrows the
                                        // stored exception, which is then passed on to the
                                        // caller's future.
                                        fetched.waitForFinished();
                                    } catch (...) {
                                        done->setException(std::current_exception());
                                    }
                                    done->finish();
                                });
        };
        // The target name comes from the id and not from the catalogue's poster path: id "a/b" is
        // kept as "collections/a/b.jpg". If that path is refused, the poster is skipped and the
        // media file is still fetched.
        const std::optional<QString> poster =
            item->poster ? collectionsFile(QStringLiteral("collections/") + item->id() + QStringLiteral(".jpg")) : std::nullopt;
        if (!poster) {
            fetchMedia();
        } else {
            // The poster comes first, unchecked but for its size; its failure does not stop the media file.
            const MediaDownload::Limits posterLimits{.largest = maxPosterBytes, .idle = options_.idleTimeout};
            // The null callback keeps the poster out of the progress, so 0..1 describes the media
            // file alone. Its future is ignored on purpose, whether it succeeded or not.
            state::whenFinished(fetchFile(libraryUrl(*item->poster), *poster, posterLimits, {}, item->id(), nullptr),
                                &context_, [fetchMedia](QFuture<void>) { fetchMedia(); });
        }
        return done->future();
    } catch (...) {
        return failedFuture<void>();
    }
}

QFuture<void> RemoteLibraryService::fetchFile(const QUrl& url, const QString& target, const MediaDownload::Limits& limits,
                                              const MediaDownload::Expected& expected, const QString& itemId,
                                              std::function<void(double)> progress) {
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    // context_ is the parent, so a download still running is destroyed together with the service.
    auto* download = new MediaDownload(url, target, limits, expected, &context_);
    if (progress)
        QObject::connect(download, &MediaDownload::progress, &context_, [progress](qint64 received, qint64 total) {
            // A total below 1 gives no usable fraction and is passed over, which also avoids
            // dividing by zero. 50 of 200 bytes reports 0.25, and the clamp holds the value at 1
            // if more arrives than announced.
            if (total >= 1) progress(std::clamp(static_cast<double>(received) / static_cast<double>(total), 0.0, 1.0));
        });
    QObject::connect(download, &MediaDownload::finished, &context_,
                     [download, done, url, itemId](const MediaDownload::Outcome& outcome) {
                         // Deletion is deferred because the object is still emitting this very
                         // signal.
                         download->deleteLater();
                         try {
                             // The order decides which error the caller sees: an HTTP status
                             // first, then a digest or size mismatch, then any other failure with
                             // its timeout flag.
                             if (outcome.status != 0) throw LibraryHttpError(outcome.status, url.toString());
                             if (outcome.corrupt) throw LibraryIntegrityException(itemId);
                             if (!outcome.ok)
                                 throw HttpFailure(("[biblioteca] download falhou: " + outcome.error).toStdString(),
                                                   outcome.timedOut);
                         } catch (...) {
                             qWarning().noquote() << "[biblioteca] download de" << itemId << "falhou:"
                                                  << (outcome.status ? QStringLiteral("HTTP %1").arg(outcome.status) : outcome.error);
                             // std::current_exception is valid only inside this handler; finish
                             // follows outside it for success and failure alike, or the future
                             // would never complete.
                             done->setException(std::current_exception());
                         }
                         done->finish();
                     });
    return done->future();
}

}  // namespace brivon
