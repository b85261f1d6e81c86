#include "HttpExchange.h"

#include "HttpFailure.h"

#include <QCoreApplication>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPromise>
#include <QTimer>

#include <algorithm>

namespace brivon {

namespace {

bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(a.scheme() == QLatin1String("https") ? 443 : 80) ==
               b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Only http and https, and never from https down to plain http.
bool mayRedirect(const QUrl& from, const QUrl& to) {
    const QString scheme = to.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    return scheme == QLatin1String("http") && from.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
}

// Qt's own buffer of a reply; what is past it waits in the socket.
constexpr qint64 replyBufferBytes = 256 * 1024;

// One request and its redirects; deletes itself once its promise has ended.
class HttpExchange : public QObject {
public:
    HttpExchange(QNetworkAccessManager& network, HttpRequest request, HttpOptions options)
        : QObject(&network), network_(network), request_(std::move(request)), origin_(request_.url),
          redirectsLeft_(options.maxRedirects), maxBytes_(options.maxBytes) {
        promise_.start();
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] { fail(QStringLiteral("timeout"), true); });
        timer_.start(options.timeout);
        send();
    }
    ~HttpExchange() override {
        // The network went first: nobody may wait forever.
        if (done_) return;
        promise_.setException(std::make_exception_ptr(HttpFailure("interrompido", false)));
        promise_.finish();
    }

    QFuture<HttpAnswer> future() { return promise_.future(); }

private:
    void send() {
        QNetworkRequest request(request_.url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        for (const auto& [name, value] : std::as_const(request_.headers)) request.setRawHeader(name, value);
        body_.clear();
        reply_ = network_.sendCustomRequest(request, request_.method, request_.body);
        // Qt starts a request that carries a body device (every custom one does) a turn later, and
        // hands the buffer's size to its network thread only once started: given before, it is
        // lost and that thread reads ahead without bound. The start is run now, so that the size
        // reaches the thread before any byte of the answer.
        QCoreApplication::sendPostedEvents(reply_, QEvent::MetaCall);
        reply_->setReadBufferSize(replyBufferBytes);
        connect(reply_, &QNetworkReply::metaDataChanged, this, &HttpExchange::headed);
        connect(reply_, &QNetworkReply::readyRead, this, &HttpExchange::received);
        connect(reply_, &QNetworkReply::finished, this, &HttpExchange::answered);
    }

    void headed() {
        if (abandoned()) return;
        const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBytes_) tooLarge();
    }

    // The body is taken as it comes, so that a long one ends the exchange once past the limit.
    void received() {
        if (done_ || abandoned()) return;
        const qint64 take = std::min(reply_->bytesAvailable(), maxBytes_ - body_.size() + 1);
        if (take <= 0) return;
        const qsizetype at = body_.size();
        body_.resize(at + take);
        body_.resize(at + std::max<qint64>(reply_->read(body_.data() + at, take), 0));
        if (body_.size() > maxBytes_) tooLarge();
    }

    // Whoever waited cancelled the future: nothing more is read.
    bool abandoned() {
        if (!promise_.isCanceled()) return false;
        fail(QStringLiteral("cancelado"), false);
        return true;
    }

    void tooLarge() {
        qWarning().noquote() << "[http] resposta maior que" << maxBytes_ << "bytes de"
                             << request_.url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
        fail(QStringLiteral("resposta grande demais"), false);
    }

    void answered() {
        QNetworkReply* reply = reply_;
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) {
            // Qt's texts may hold the URL; its query never reaches a message.
            QString message = reply->errorString();
            message.replace(request_.url.toString(), request_.url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo));
            fail(message, false);
            return;
        }
        received();
        if (done_) return;
        HttpAnswer answer{.status = status.toInt(), .headers = {}, .body = std::move(body_)};
        for (const auto& [name, value] : reply->rawHeaderPairs()) answer.headers.append({name, value});
        const QByteArray location = answer.header("Location");
        if (isRedirect(answer.status) && !location.isEmpty()) {
            follow(answer.status, request_.url.resolved(QUrl::fromEncoded(location)));
            return;
        }
        end([this, &answer] { promise_.addResult(std::move(answer)); });
    }

    void follow(int status, const QUrl& next) {
        if (redirectsLeft_-- <= 0) {
            fail(QStringLiteral("redirecionamentos demais"), false);
            return;
        }
        if (!mayRedirect(request_.url, next)) {
            fail(QStringLiteral("redirecionamento recusado para ") + next.scheme() + QStringLiteral(":"), false);
            return;
        }
        if (status == 303 || ((status == 301 || status == 302) && request_.method == "POST")) {
            request_.method = "GET";
            request_.body.clear();
            request_.removeHeader("Content-Type");
        }
        if (!sameOrigin(next, origin_)) request_.removeHeader("Authorization");
        request_.url = next;
        send();
    }

    void fail(const QString& message, bool timedOut) {
        if (done_) return;
        if (reply_) {
            reply_->disconnect(this);
            reply_->abort();
            reply_->deleteLater();
        }
        end([&] { promise_.setException(std::make_exception_ptr(HttpFailure(message.toStdString(), timedOut))); });
    }

    template <class F>
    void end(F settle) {
        if (done_) return;
        done_ = true;
        timer_.stop();
        settle();
        promise_.finish();
        deleteLater();
    }

    QNetworkAccessManager& network_;
    HttpRequest request_;
    const QUrl origin_;
    int redirectsLeft_;
    const qint64 maxBytes_;
    QByteArray body_;
    QPointer<QNetworkReply> reply_;
    QTimer timer_;
    QPromise<HttpAnswer> promise_;
    bool done_ = false;
};

}  // namespace

QFuture<HttpAnswer> sendHttp(QNetworkAccessManager& network, HttpRequest request, HttpOptions options) {
    return (new HttpExchange(network, std::move(request), options))->future();
}

}  // namespace brivon
