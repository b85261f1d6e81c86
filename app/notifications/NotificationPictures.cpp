/*
 * Downloads and decodes pictures, keeping the decoded ones by address. load() answers from that
 * store or checks the link, starts the exchange and returns a future at once; the continuation
 * decodes, stores and then completes it. Failures are not stored, so a later load() of the same
 * address tries again.
 */
#include "NotificationPictures.h"

#include "SafeLink.h"

#include "platform/HttpExchange.h"
#include "platform/HttpFailure.h"
#include "state/WhenFinished.h"

#include <QBuffer>
#include <QImageReader>
#include <QPromise>

#include <stdexcept>
#include <string>

namespace brivon {

const state::Provider<std::shared_ptr<NotificationPictures>> notificationPicturesProvider{
    "notificationPictures", [](state::Ref&) { return std::make_shared<NotificationPictures>(); }};

QImage NotificationPictures::decode(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The limit concerns decoded pixels, not file size: 5000 by 5000 at 4 bytes each is about 95
    // MB and is refused, however small the file.
    reader.setAllocationLimit(decodeLimitMb);
    const QImage image = reader.read();
    if (image.isNull()) throw std::runtime_error("[notifications] figura ilegível: " + reader.errorString().toStdString());
    return image;
}

QFuture<QImage> NotificationPictures::load(const QUrl& url) {
    if (const auto found = loaded_.constFind(url); found != loaded_.constEnd()) return QtFuture::makeReadyFuture(*found);
    // QPromise can't be copied and must outlive this call, so it is held through a shared pointer
    // by the continuation.
    auto promise = std::make_shared<QPromise<QImage>>();
    promise->start();
    const QFuture<QImage> future = promise->future();
    if (!safeLink(url.toString())) {
        promise->setException(std::make_exception_ptr(std::runtime_error("[notifications] endereço de figura recusado")));
        promise->finish();
        return future;
    }
    HttpRequest request;
    request.url = url;
    // Redirects stay on http and https, never down from https; past its size the exchange ends.
    const QFuture<HttpAnswer> answering =
        sendHttp(context_, std::move(request), {.timeout = std::chrono::seconds(20), .maxBytes = maxBytes});
    state::whenFinished(answering, &context_, [this, promise, url](QFuture<HttpAnswer> answered) {
        try {
            const HttpAnswer answer = answered.result();
            if (answer.status != 200)
                throw std::runtime_error("[notifications] figura não baixada: HTTP " + std::to_string(answer.status));
            const QImage image = decode(answer.body);
            // Stored only once decoded, so two loads of one address that overlap each download it.
            loaded_.insert(url, image);
            promise->addResult(image);
        } catch (const HttpFailure& failure) {
            promise->setException(std::make_exception_ptr(
                std::runtime_error(std::string("[notifications] figura não baixada: ") + failure.what())));
        } catch (...) {
            // Status and decoding errors already carry their own message and pass unchanged.
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

}  // namespace brivon
