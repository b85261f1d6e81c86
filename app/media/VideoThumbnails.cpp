/*
 * Finds the thumbnail bytes of a video by its media path. of() answers from results_ or starts
 * load(), which resolves the path to a file, then reads the cached picture or asks the host over a
 * method channel. Every failure on the way becomes an empty array, so callers have one case for no
 * picture.
 */
#include "VideoThumbnails.h"

#include "BackgroundTask.h"
#include "FileOps.h"
#include "MediaStoreNotifier.h"
#include "RegularFile.h"
#include "platform/HostMessenger.h"
#include "uiengine/MethodChannel.h"

#include <QDebug>
#include <QFile>
#include <QPromise>

namespace brivon {

namespace {

const QString thumbnailChannel = QStringLiteral("app.brivon/thumbnail");

QByteArray readFile(const QString& file) {
    const std::unique_ptr<QFile> in = fileops::openRegularFileOrNull(file);
    return in ? in->readAll() : QByteArray();
}

// Turns a FileError into false, so that the reply callback can go on and still finish its promise.
bool writeFile(const QString& file, const QByteArray& bytes) {
    try {
        fileops::writeAtomically(file, bytes);
        return true;
    } catch (const FileError& e) {
        qDebug().noquote() << "[media] miniatura não gravada:" << e.what();
        return false;
    }
}

}  // namespace

const state::Provider<std::shared_ptr<VideoThumbnails>> videoThumbnailsProvider{
    "videoThumbnails", [](state::Ref& ref) {
        state::Container& container = ref.container();
        // The messenger is read once, here, but the store is looked up at each load, since it can
        // be null at first. That lambda holds the container by reference, so the container must
        // outlive its use.
        return std::make_shared<VideoThumbnails>(VideoThumbnails::Services{
            .messenger = ref.read(hostMessengerProvider),
            .mediaStore = [&container] { return container.read(mediaStoreProvider); },
        });
    }};

QFuture<QByteArray> VideoThumbnails::of(const QString& path) {
    if (const auto found = results_.constFind(path); found != results_.constEnd()) return *found;
    QFuture<QByteArray> future = load(path);
    // The future is kept, not the bytes, so a request made while the host is still working joins
    // that call instead of starting another.
    results_.insert(path, future);
    return future;
}

QFuture<QByteArray> VideoThumbnails::load(const QString& path) {
    const std::shared_ptr<const MediaStore> store = services_.mediaStore();
    const std::optional<QString> file = store ? store->resolve(path) : std::nullopt;
    if (!file) return finishedFuture(QByteArray());
    // The suffix follows the whole name, so "a.mp4" and "a.mov" keep separate pictures.
    const QString cache = *file + QStringLiteral(".thumb.jpg");
    if (QFile::exists(cache)) return finishedFuture(readFile(cache));

    // A call the host never answers ends with no picture too.
    auto promise = promiseWithFallback(QByteArray());
    // The callback holds its own copy of the promise handle, as the reply may come after this
    // function has returned.
    QFuture<QByteArray> future = promise->future();
    const ui::MethodChannel channel(thumbnailChannel, services_.messenger);
    channel.invokeMethod(QStringLiteral("thumbnail"), ui::ChannelValue::Map{{"path", *file}, {"width", width}},
                         [promise, cache](ui::MethodReply reply) {
                             QByteArray bytes;
                             // An error reply, or a value that is not bytes, leaves the array
                             // empty.
                             if (reply.isSuccess()) bytes = reply.value().asBytes().value_or(QByteArray());
                             // A picture that cannot be kept counts as none, as a failed read does.
                             if (!bytes.isEmpty() && !writeFile(cache, bytes)) bytes.clear();
                             // The result must come before finish(), because a finished promise
                             // takes no more results.
                             promise->addResult(bytes);
                             promise->finish();
                         });
    return future;
}

}  // namespace brivon
