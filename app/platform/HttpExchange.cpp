#include "HttpExchange.h"

#include "HttpFailure.h"
#include "HttpTransfer.h"

#include <QDebug>
#include <QPointer>
#include <QPromise>
#include <QTimer>

#include <optional>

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

// What a transfer may hold of an answer; what is past it waits on the server's side.
constexpr qint64 bufferBytes = 256 * 1024;
// A redirect's own body is read to its end up to this, so that its connection can serve the next
// hop; a longer one is dropped with its connection.
constexpr qint64 redirectBodyBytes = 64 * 1024;

// One request and its redirects; deletes itself once its promise has ended.
class HttpExchange : public QObject {
public:
    HttpExchange(QObject& owner, HttpRequest request, HttpOptions options)
        : QObject(&owner), request_(std::move(request)), origin_(request_.url), redirectsLeft_(options.maxRedirects),
          maxBytes_(options.maxBytes) {
        promise_.start();
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] { fail(QStringLiteral("timeout"), true); });
        timer_.start(options.timeout);
        send();
    }
    ~HttpExchange() override {
        // The owner went first: nobody may wait forever.
        if (done_) return;
        promise_.setException(std::make_exception_ptr(HttpFailure("interrompido", false)));
        promise_.finish();
    }

    QFuture<HttpAnswer> future() { return promise_.future(); }

private:
    void send() {
        body_.clear();
        redirect_.reset();
        stream_ = new HttpTransfer(request_, bufferBytes, HttpRoute::environment, this);
        connect(stream_, &HttpTransfer::headed, this, &HttpExchange::headed);
        connect(stream_, &HttpTransfer::readyRead, this, &HttpExchange::received);
        connect(stream_, &HttpTransfer::ended, this, &HttpExchange::answered);
        connect(stream_, &HttpTransfer::failed, this, [this](const QString& message) { fail(message, false); });
    }

    void headed() {
        if (abandoned()) return;
        const QByteArray location = findHeader(stream_->headers(), "Location");
        // A redirect's own body is never kept.
        if (isRedirect(stream_->status()) && !location.isEmpty()) {
            redirect_ = {stream_->status(), request_.url.resolved(QUrl::fromEncoded(location))};
            if (stream_->announcedLength() < 0 || stream_->announcedLength() > redirectBodyBytes) followNow();
            return;
        }
        if (stream_->announcedLength() > maxBytes_) tooLarge();
    }

    // The body is taken as it comes, so that a long one ends the exchange once past the limit.
    void received() {
        if (done_ || abandoned()) return;
        if (redirect_) {
            while (stream_ && stream_->bytesAvailable() > 0) stream_->read(redirectBodyBytes);
            return;
        }
        while (!done_ && stream_->bytesAvailable() > 0) {
            body_ += stream_->read(maxBytes_ - body_.size() + 1);
            if (body_.size() > maxBytes_) tooLarge();
        }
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
        received();
        if (done_) return;
        if (redirect_) return followNow();
        HttpAnswer answer{.status = stream_->status(), .headers = stream_->headers(), .body = std::move(body_)};
        dropStream();
        end([this, &answer] { promise_.addResult(std::move(answer)); });
    }

    void followNow() {
        const auto [status, next] = *redirect_;
        dropStream();
        follow(status, next);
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

    void dropStream() {
        if (!stream_) return;
        stream_->abort();
        stream_->deleteLater();
        stream_ = nullptr;
    }

    void fail(const QString& message, bool timedOut) {
        if (done_) return;
        dropStream();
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

    HttpRequest request_;
    const QUrl origin_;
    int redirectsLeft_;
    const qint64 maxBytes_;
    QByteArray body_;
    QPointer<HttpTransfer> stream_;
    // The status and the next address of a redirect whose body is being read to its end.
    std::optional<std::pair<int, QUrl>> redirect_;
    QTimer timer_;
    QPromise<HttpAnswer> promise_;
    bool done_ = false;
};

}  // namespace

QFuture<HttpAnswer> sendHttp(QObject& owner, HttpRequest request, HttpOptions options) {
    return (new HttpExchange(owner, std::move(request), options))->future();
}

}  // namespace brivon
