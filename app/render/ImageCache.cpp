#include "ImageCache.h"

#include <QDateTime>
#include <QImageReader>
#include <QtConcurrent>

namespace brivon {

ImageCache::ImageCache(qint64 budgetBytes, QObject* parent) : QObject(parent), budget_(budgetBytes) {}

QImage ImageCache::load(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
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
        return entries_.value(path);
    }
    // A retried file keeps showing as failed until the new attempt ends.
    const Entry waiting = retry ? Entry{Status::failed, {}, std::numeric_limits<qint64>::max()} : Entry{};
    entries_.insert(path, waiting);
    // A failure of the worker, such as running out of memory, is an image that did not load.
    QtConcurrent::run([path] {
        try {
            return load(path);
        } catch (...) {
            return QImage();
        }
    }).then(this, [this, path](const QImage& image) {
        store(path, image);
        emit loaded(path);
    });
    return waiting;
}

void ImageCache::store(const QString& path, const QImage& image) {
    if (const auto old = entries_.constFind(path); old != entries_.constEnd() && old->status == Status::ready)
        used_ -= old->image.sizeInBytes();
    if (image.isNull()) {
        entries_.insert(path, Entry{Status::failed, {}, QDateTime::currentMSecsSinceEpoch() + retryAfterMs});
        return;
    }
    entries_.insert(path, Entry{Status::ready, image});
    recency_.remove(path);
    recency_.push_back(path);
    used_ += image.sizeInBytes();
    trim();
}

void ImageCache::trim() {
    // The newest picture stays even when it alone exceeds the budget.
    while (used_ > budget_ && recency_.size() > 1) {
        const QString oldest = recency_.front();
        recency_.pop_front();
        used_ -= entries_.value(oldest).image.sizeInBytes();
        entries_.remove(oldest);
    }
}

}  // namespace brivon
