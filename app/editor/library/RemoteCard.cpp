/*
 * Picks the picture for a downloadable item's tile and keeps its download marks. The constructor
 * tries local files first and turns to the network only when no poster file is on disk. A fetched
 * poster goes through two asynchronous stages, the HTTP answer and then decoding on a worker, and
 * a failure in either leaves the placeholder.
 */
#include "RemoteCard.h"

#include "media/BackgroundTask.h"
#include "media/MediaStore.h"
#include "library/RemoteCatalog.h"
#include "library/RemoteLibrary.h"
#include "platform/HttpExchange.h"
#include "render/ScaledImage.h"
#include "state/WhenFinished.h"

#include <QFileInfo>
#include <QPointer>

namespace brivon {

RemoteCard::RemoteCard(const LibraryEffect& effect, const MediaStore& store, bool downloaded, const QUrl& downloadBase,
                       QWidget* parent)
    : PosterPane(effect.isImage() ? QStringLiteral("image") : QStringLiteral("film"), parent) {
    setImageMark(effect.isImage());
    setDownload(std::nullopt, downloaded);
    // A downloaded image is fitted inside, not cropped, and this branch returns even if the file
    // does not resolve, so no poster is tried for it.
    if (effect.isImage() && downloaded) {
        if (const std::optional<QString> file = store.resolve(effect.file)) loadPoster(this, *file, posterWidth, true);
        return;
    }
    if (const std::optional<QString> poster = store.resolve(effect.poster); poster && QFileInfo(*poster).isFile()) {
        loadPoster(this, *poster, posterWidth);
        return;
    }
    if (effect.remoteItem->poster)
        if (const std::optional<QUrl> url = remotePosterUrl(downloadBase, *effect.remoteItem->poster)) fetch(*url);
}

void RemoteCard::setDownload(std::optional<double> progress, bool downloaded) {
    setProgress(progress);
    // Tests whether a progress is present, not its value: 0.0 is a running download and hides the
    // badge.
    setCloudBadge(!progress && !downloaded);
}

// The poster comes through a bounded exchange: past its size it ends. A card that goes (the grid
// is rebuilt at every category) ends its poster's download with it.
void RemoteCard::fetch(const QUrl& url) {
    HttpRequest request;
    request.url = url;
    QFuture<HttpAnswer> answering = sendHttp(*this, std::move(request), {.maxBytes = RemoteLibrary::maxPosterBytes});
    state::whenFinished(answering, this, [this](QFuture<HttpAnswer> answered) {
        QByteArray bytes;
        try {
            // result() rethrows what the request failed with, which the catch below turns into
            // keeping the placeholder.
            HttpAnswer answer = answered.result();
            if (answer.status != 200) return;
            bytes = std::move(answer.body);
        } catch (const std::exception&) {
            return;
        }
        QPointer<RemoteCard> self(this);
        state::whenFinished(
            runInBackground([bytes] { return ScaledImage::fromBytes(bytes, posterWidth); }), this,
            [self](QFuture<QImage> decoded) {
                if (self && decoded.resultCount() > 0 && !decoded.result().isNull())
                    self->setPicture(decoded.result());
            });
    });
}

}  // namespace brivon
