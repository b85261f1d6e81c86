#include "NotificationPictures.h"

#include "SafeLink.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkReply>
#include <QPromise>

#include <stdexcept>

namespace brivon {

const state::Provider<std::shared_ptr<NotificationPictures>> notificationPicturesProvider{
    "notificationPictures", [](state::Ref&) { return std::make_shared<NotificationPictures>(); }};

QImage NotificationPictures::decode(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(decodeLimitMb);
    const QImage image = reader.read();
    if (image.isNull()) throw std::runtime_error("[notifications] figura ilegível: " + reader.errorString().toStdString());
    return image;
}

QFuture<QImage> NotificationPictures::load(const QUrl& url) {
    if (const auto found = loaded_.constFind(url); found != loaded_.constEnd()) return QtFuture::makeReadyFuture(*found);
    auto promise = std::make_shared<QPromise<QImage>>();
    promise->start();
    const QFuture<QImage> future = promise->future();
    if (!safeLink(url.toString())) {
        promise->setException(std::make_exception_ptr(std::runtime_error("[notifications] endereço de figura recusado")));
        promise->finish();
        return future;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(20'000);
    QNetworkReply* reply = network_.get(request);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > maxBytes || total > maxBytes) reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, promise, url] {
        reply->deleteLater();
        try {
            if (reply->error() != QNetworkReply::NoError)
                throw std::runtime_error("[notifications] figura não baixada: " + reply->errorString().toStdString());
            const QByteArray bytes = reply->read(maxBytes + 1);
            if (bytes.size() > maxBytes) throw std::runtime_error("[notifications] figura maior que 5 MB");
            const QImage image = decode(bytes);
            loaded_.insert(url, image);
            promise->addResult(image);
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

}  // namespace brivon
