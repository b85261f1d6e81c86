/*
 * Hands out decoded images by path and starts a load when get meets a path it does not hold. A
 * worker thread decodes the file with load; the continuation returns to the cache's thread, where
 * store records the result, trim enforces the budget and loaded is emitted. entries_ holds every
 * state, while recency_ orders the ready images from oldest to newest use and used_ counts their
 * bytes. whenLoaded builds on get and the loaded signal.
 */
#include "ImageCache.h"

#include "media/RegularFile.h"

#include <QDateTime>
#include <QImageReader>
#include <QPromise>
#include <QSet>
#include <QtConcurrent>

#include <algorithm>
#include <memory>

namespace brivon {

ImageCache::ImageCache(qint64 budgetBytes, QObject* parent) : QObject(parent), budget_(budgetBytes) {}

QImage ImageCache::load(const QString& path) {
    const std::unique_ptr<QFile> file = fileops::openRegularFileOrNull(path);
    if (!file) return {};
    QImageReader reader(file.get(), fileops::imageFormatOf(path));
    reader.setAutoTransform(true);
    // The size is asked for before decoding so that the reader can scale as it reads: 8192 x 6144
    // comes out as 4096 x 3072. When the format cannot tell its size, the image is read unscaled.
    const QSize size = reader.size();
    if (size.isValid() && std::max(size.width(), size.height()) > largestSide)
        reader.setScaledSize(size.scaled(largestSide, largestSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull()) return {};
    // Premultiplied pixels draw fastest with every paint engine.
    return image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                   : image.convertToFormat(QImage::Format_RGB32);
}

ImageCache::Entry ImageCache::get(const QString& path) {
    const auto found = entries_.constFind(path);
    const bool retry = found != entries_.constEnd() && found->status == Status::failed &&
                       QDateTime::currentMSecsSinceEpoch() >= found->retryAtMs;
    if (found != entries_.constEnd() && !retry) {
        if (found->status == Status::ready) {
            recency_.remove(path);
            recency_.push_back(path);
        }
        return *found;
    }
    if (synchronous_) {
        store(path, load(path));
        // The entry is still there after trimming, because store has just made it the newest.
        return entries_.value(path);
    }
    // A retried file keeps showing as failed until the new attempt ends.
    const Entry waiting = retry ? Entry{Status::failed, {}, std::numeric_limits<qint64>::max()} : Entry{};
    // Recorded before the worker starts, so that another get for the same path finds it and starts
    // no second load. For a retry, the maximum retryAtMs has that effect.
    entries_.insert(path, waiting);
    // A failure of the worker, such as running out of memory, is an image that did not load.
    QtConcurrent::run(pool_ ? pool_ : QThreadPool::globalInstance(), [path] {
        try {
            return load(path);
        } catch (...) {
            return QImage();
        }
    }).then(this, [this, path](const QImage& image) {
        // The continuation has the cache as its context and runs on the cache's thread, so
        // entries_ needs no lock. The signal follows the store, for failures too, so listeners can
        // read the outcome with get.
        store(path, image);
        emit loaded(path);
    });
    // A load that ended before its continuation was attached has been stored already.
    return entries_.value(path, waiting);
}

QFuture<void> ImageCache::whenLoaded(const QStringList& paths) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    auto pending = std::make_shared<QSet<QString>>();
    // A retried file reports failed while it loads again, so it is not waited for.
    for (const QString& path : paths)
        if (get(path).status == Status::loading) pending->insert(path);
    if (pending->isEmpty()) {
        promise->finish();
        return future;
    }
    // Shared so that the lambda can disconnect itself, which keeps later loads from finishing the
    // promise again.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(this, &ImageCache::loaded, this, [promise, pending, connection](const QString& path) {
        pending->remove(path);
        if (!pending->isEmpty()) return;
        disconnect(*connection);
        promise->finish();
    });
    return future;
}

bool ImageCache::isLoading() const {
    return std::any_of(entries_.cbegin(), entries_.cend(), [](const Entry& entry) { return entry.status == Status::loading; });
}

void ImageCache::store(const QString& path, const QImage& image) {
    if (const auto old = entries_.constFind(path); old != entries_.constEnd() && old->status == Status::ready)
        used_ -= old->image.sizeInBytes();
    if (image.isNull()) {
        // Failed entries take no budget and do not enter recency_; get replaces them once the
        // retry time has passed.
        entries_.insert(path, Entry{Status::failed, {}, QDateTime::currentMSecsSinceEpoch() + retryAfterMs});
        return;
    }
    entries_.insert(path, Entry{Status::ready, image});
    recency_.remove(path);
    recency_.push_back(path);
    used_ += image.sizeInBytes();
    trim();
}

// With a budget of 512 MiB, ten images of 4096 x 3072 at 4 bytes a pixel use 480 MiB; an eleventh
// makes 528, so the oldest goes and 480 remain.
void ImageCache::trim() {
    // The newest picture stays even when it alone exceeds the budget.
    while (used_ > budget_ && recency_.size() > 1) {
        const QString oldest = recency_.front();
        recency_.pop_front();
        // The size has to be read before the entry is removed, or used_ would never shrink.
        used_ -= entries_.value(oldest).image.sizeInBytes();
        entries_.remove(oldest);
    }
}

}  // namespace brivon
