#pragma once

#include "platform/UrlOpener.h"
#include "uiengine/Messenger.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace brivon {

class AuthRedirectChannel;

// The system browser sign-in flow. `open` shows the page in the user's browser and waits for the
// redirect that the desktop entry hands to the running program over "app.brivon/auth". Only a
// redirect to the awaited URL that carries the state of the opened page ends the wait; any other
// is dropped. A browser cannot say that its tab was closed, so the wait also ends, as cancelled
// (a WebAuthFlowError whose text holds "CANCELED"), on `cancel`, when another `open` starts, and
// after `waitLimit`.
class WebAuth2Browser : public QObject {
    Q_OBJECT

public:
    WebAuth2Browser(UrlOpener opener, ui::Messenger messenger,
                    std::chrono::milliseconds waitLimit = std::chrono::minutes(10));
    ~WebAuth2Browser() override;

    QUrl prepareRedirect(const QUrl& uri) const { return uri; }
    // The redirect that ended the wait.
    QFuture<QUrl> open(const QUrl& url, const QUrl& redirectUri);
    // Opens the identity service's end-session page; the logout redirect that follows is taken
    // and dropped, so nothing waits for it.
    QFuture<void> openEndSession(const QUrl& url, const QUrl& postLogoutRedirectUri);

    bool isWaiting() const { return waiting_ != nullptr; }
    void cancel();
    // A redirect handed over by the desktop entry.
    void deliver(const QUrl& redirect);

signals:
    void waitingChanged(bool waiting);

private:
    struct Wait {
        QPromise<QUrl> promise;
        QUrl redirectUri;
        QString state;
    };
    void end(const std::function<void(QPromise<QUrl>&)>& settle);

    UrlOpener opener_;
    std::chrono::milliseconds waitLimit_;
    std::unique_ptr<Wait> waiting_;
    QTimer limit_;
    std::unique_ptr<AuthRedirectChannel> channel_;
};

}  // namespace brivon
