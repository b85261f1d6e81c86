#include "RemoteCard.h"

#include "media/BackgroundTask.h"
#include "media/MediaStore.h"
#include "library/RemoteCatalog.h"
#include "render/ScaledImage.h"
#include "state/WhenFinished.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

namespace brivon {

RemoteCard::RemoteCard(const LibraryEffect& effect, const MediaStore& store, bool downloaded, const QUrl& downloadBase,
                       QNetworkAccessManager* network, QWidget* parent)
    : PosterPane(effect.isImage() ? QStringLiteral("image") : QStringLiteral("film"), parent) {
    setImageMark(effect.isImage());
    setDownload(std::nullopt, downloaded);
    if (effect.isImage() && downloaded) {
        if (const std::optional<QString> file = store.resolve(effect.file)) loadPoster(this, *file, posterWidth, true);
        return;
    }
    if (const std::optional<QString> poster = store.resolve(effect.poster); poster && QFileInfo(*poster).isFile()) {
        loadPoster(this, *poster, posterWidth);
        return;
    }
    if (effect.remoteItem->poster && network)
        if (const std::optional<QUrl> url = remotePosterUrl(downloadBase, *effect.remoteItem->poster)) fetch(*url, network);
}

void RemoteCard::setDownload(std::optional<double> progress, bool downloaded) {
    setProgress(progress);
    setCloudBadge(!progress && !downloaded);
}

void RemoteCard::fetch(const QUrl& url, QNetworkAccessManager* network) {
    QNetworkReply* reply = network->get(QNetworkRequest(url));
    QPointer<RemoteCard> self(this);
    connect(this, &QObject::destroyed, reply, &QNetworkReply::abort);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > maxPosterBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, reply, [self, reply] {
        reply->deleteLater();
        if (!self || reply->error() != QNetworkReply::NoError) return;
        const QByteArray bytes = reply->readAll();
        state::whenFinished(runInBackground([bytes] { return ScaledImage::fromBytes(bytes, posterWidth); }), self.data(),
                            [self](QFuture<QImage> decoded) {
                                if (self && decoded.resultCount() > 0 && !decoded.result().isNull())
                                    self->setPicture(decoded.result());
                            });
    });
}

}  // namespace brivon
