/*
 * Turns the media paths of a scene into a queue of downloads. ensure passes over files already on
 * disk and queues the others, startNext fills the free slots from the front of the queue, and a
 * download that finishes frees its slot and calls startNext again. present_ and inFlight_ keep a
 * path from being queued twice.
 */
#include "MediaSync.h"

#include "media/MediaStore.h"
#include "media/MediaStoreNotifier.h"
#include "media/ScenePaths.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QUrlQuery>

namespace brivon {

MediaSync::MediaSync(QString base, std::shared_ptr<const MediaStore> store, Limits limits, QObject* parent)
    : QObject(parent), base_(std::move(base)), store_(std::move(store)), limits_(limits) {}

MediaSync::~MediaSync() {
    waiting_.clear();
    // Before the network they use goes; each removes its ".part".
    qDeleteAll(findChildren<MediaDownload*>(QString(), Qt::FindDirectChildrenOnly));
}

bool MediaSync::ensure(const Scene& scene, std::function<void()> onFileReady) {
    const std::shared_ptr<const MediaStore> store = requireMediaStore(store_);
    bool all = true;
    for (const QString& path : mediaPathsOf(scene)) {
        if (present_.contains(path)) continue;
        const std::optional<QString> file = store->resolve(path);
        // Out of the media root (or an app asset): neither checked nor fetched.
        if (!file || !QDir::cleanPath(*file).startsWith(store->root() + u'/')) continue;
        if (QFileInfo(*file).isFile()) {
            present_.insert(path);
            continue;
        }
        all = false;
        // A path counts as in flight from being queued until its download finishes, so ensure
        // still returns false for it here.
        if (inFlight_.contains(path)) continue;
        inFlight_.insert(path);
        waiting_.push_back({path, *file, onFileReady});
    }
    startNext();
    return all;
}

void MediaSync::startNext() {
    while (running_ < limits_.downloadsAtOnce && !waiting_.empty()) {
        Job job = std::move(waiting_.front());
        waiting_.pop_front();
        QUrl url(base_ + QStringLiteral("/asset"));
        QUrlQuery query;
        // Encoded before it enters the query, where a bare "&" would end the value: "a&b.png" goes
        // out as "a%26b.png".
        query.addQueryItem(QStringLiteral("path"), QString::fromLatin1(QUrl::toPercentEncoding(job.path)));
        url.setQuery(query);
        ++running_;
        MediaDownload::Limits perFile = limits_.perFile;
        perFile.direct = true;
        auto* download = new MediaDownload(url, job.file, perFile, this);
        connect(download, &MediaDownload::finished, this, [this, download, job](const MediaDownload::Outcome& outcome) {
            // Deleted later because the download is still emitting `finished` when this runs; job
            // is captured by value, as the local one is gone by then.
            download->deleteLater();
            --running_;
            finished(job, outcome);
            startNext();
        });
    }
}

void MediaSync::finished(const Job& job, const MediaDownload::Outcome& outcome) {
    // After a failure the path is in neither set, so a later ensure queues it again.
    inFlight_.remove(job.path);
    if (outcome.ok) {
        present_.insert(job.path);
        if (job.onFileReady) job.onFileReady();
    } else if (outcome.status != 0) {
        qDebug().noquote() << "[media] " + job.path + " → " + QString::number(outcome.status);
    } else {
        qDebug().noquote() << "[media] " + job.path + ": " + outcome.error;
    }
}

}  // namespace brivon
