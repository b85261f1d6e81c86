/*
 * Opens pages in the system browser and matches the redirects that come back to the sign-in
 * waiting for one. open() creates the Wait and starts the timer; deliver(), cancel(), the time-out
 * and a further open() all finish it through end(). At most one Wait exists at a time, and
 * waiting_ being set is what "waiting" means.
 */
#include "WebAuth2Browser.h"

#include "WebAuthFlowError.h"
#include "platform/AuthRedirectChannel.h"

#include <QDebug>
#include <QUrlQuery>

namespace brivon {

namespace {

QString stateOf(const QUrl& url) {
    return QUrlQuery(url).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
}

// Scheme and host ignore case, as URLs do, while the path must match exactly. The query is not
// compared, since the redirect adds its own parameters to it.
bool sameTarget(const QUrl& redirect, const QUrl& awaited) {
    return redirect.scheme().compare(awaited.scheme(), Qt::CaseInsensitive) == 0 &&
           redirect.host().compare(awaited.host(), Qt::CaseInsensitive) == 0 && redirect.path() == awaited.path();
}

std::exception_ptr cancelled(const char* why) {
    return std::make_exception_ptr(WebAuthFlowError(std::string("CANCELED: ") + why));
}

}  // namespace

WebAuth2Browser::WebAuth2Browser(UrlOpener opener, ui::Messenger messenger, std::chrono::milliseconds waitLimit)
    : opener_(std::move(opener)), waitLimit_(waitLimit) {
    limit_.setSingleShot(true);
    connect(&limit_, &QTimer::timeout, this,
            [this] { end([](QPromise<QUrl>& promise) { promise.setException(cancelled("tempo esgotado")); }); });
    channel_ = std::make_unique<AuthRedirectChannel>(std::move(messenger), [this](const QUrl& redirect) { deliver(redirect); });
}

WebAuth2Browser::~WebAuth2Browser() {
    // Settles the promise without end(), so no signal leaves an object that is being destroyed,
    // yet the caller's future still finishes.
    if (waiting_) {
        waiting_->promise.setException(cancelled("encerrado"));
        waiting_->promise.finish();
    }
}

QFuture<QUrl> WebAuth2Browser::open(const QUrl& url, const QUrl& redirectUri) {
    // The older wait is settled first, so its caller is not left with a future that never
    // finishes.
    if (waiting_) end([](QPromise<QUrl>& promise) { promise.setException(cancelled("outro login começou")); });
    auto wait = std::make_unique<Wait>();
    wait->promise.start();
    wait->redirectUri = redirectUri;
    wait->state = stateOf(url);
    QFuture<QUrl> future = wait->promise.future();
    // When the page does not open, the failure stays in the local Wait: waiting_ is not set, the
    // timer does not start and waitingChanged is not emitted.
    if (!opener_ || !opener_(url)) {
        wait->promise.setException(std::make_exception_ptr(WebAuthFlowError("[auth] o navegador não abriu a página de login")));
        wait->promise.finish();
        return future;
    }
    waiting_ = std::move(wait);
    limit_.start(waitLimit_);
    emit waitingChanged(true);
    return future;
}

QFuture<void> WebAuth2Browser::openEndSession(const QUrl& url, const QUrl& postLogoutRedirectUri) {
    Q_UNUSED(postLogoutRedirectUri);
    if (!opener_ || !opener_(url))
        return QtFuture::makeExceptionalFuture(std::make_exception_ptr(WebAuthFlowError("[auth] o navegador não abriu a página de saída")));
    return QtFuture::makeReadyFuture();
}

void WebAuth2Browser::cancel() {
    end([](QPromise<QUrl>& promise) { promise.setException(cancelled("pelo usuário")); });
}

// A page opened without a state can be ended by no redirect: two empty states would compare equal,
// so the empty one is ruled out before the comparison.
void WebAuth2Browser::deliver(const QUrl& redirect) {
    // The URL holds a code: it never goes into a log line.
    if (!waiting_ || !sameTarget(redirect, waiting_->redirectUri) || waiting_->state.isEmpty() ||
        stateOf(redirect) != waiting_->state) {
        qDebug().noquote() << "[auth] retorno de login ignorado: nenhum login espera por ele";
        return;
    }
    end([&redirect](QPromise<QUrl>& promise) { promise.addResult(redirect); });
}

void WebAuth2Browser::end(const std::function<void(QPromise<QUrl>&)>& settle) {
    if (!waiting_) return;
    // waiting_ is emptied and the timer stopped before the promise is settled, because the
    // caller's continuation may run inside finish() and call open() again. In the other order that
    // new wait would lose its timer or be taken for the old one.
    const std::unique_ptr<Wait> ended = std::move(waiting_);
    limit_.stop();
    settle(ended->promise);
    ended->promise.finish();
    emit waitingChanged(false);
}

}  // namespace brivon
