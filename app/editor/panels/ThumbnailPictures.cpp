/*
 * Supplies media images cut to a requested size. picture() resolves the path, looks among the
 * finished cuts and otherwise asks the shared image cache. While an image loads the caller gets a
 * loading status, and changed() tells it when to ask again.
 */
#include "ThumbnailPictures.h"

#include "media/MediaStoreNotifier.h"
#include "render/RenderContext.h"
#include "state/Container.h"

namespace brivon {

ThumbnailPictures::ThumbnailPictures(state::Container& container, QObject* parent)
    : QObject(parent), container_(container), context_(container.read(renderContextProvider)) {
    connect(&context_->images(), &ImageCache::loaded, this, &ThumbnailPictures::changed);
}

ThumbnailPictures::Picture ThumbnailPictures::picture(const QString& mediaPath, const QSize& pixels) {
    std::optional<QString> file;
    try {
        file = requireMediaStore(container_.read(mediaStoreProvider))->resolve(mediaPath);
    } catch (const MediaStoreNotReady&) {
        return {};
    }
    if (!file) return {};
    // The size is part of the key, so one file can be kept at several sizes.
    const QString key = *file + QLatin1Char('@') + QString::number(pixels.width()) + QLatin1Char('x') +
                        QString::number(pixels.height());
    if (const auto known = scaled_.constFind(key); known != scaled_.constEnd()) return {Status::ready, *known};
    const ImageCache::Entry entry = context_->images().get(*file);
    if (entry.status == ImageCache::Status::loading) return {Status::loading, {}};
    if (entry.status == ImageCache::Status::failed || entry.image.isNull()) return {};
    QImage cover = entry.image.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // Cuts the centre out of the enlarged image: 400x200 for a 100x100 picture scales to 200x100,
    // and the cut starts at x = 50, y = 0.
    cover = cover.copy((cover.width() - pixels.width()) / 2, (cover.height() - pixels.height()) / 2, pixels.width(),
                       pixels.height());
    scaled_.insert(key, cover);
    return {Status::ready, cover};
}

}  // namespace brivon
