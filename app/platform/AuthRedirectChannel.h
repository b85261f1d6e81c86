#pragma once

#include "uiengine/MethodChannel.h"

#include <QUrl>

#include <functional>

namespace brivon {

// The app's end of "app.brivon/auth": the sign-in redirects that the desktop entry hands to the
// running program arrive as "redirect" with the URL as text and go to the callback. The host
// holds what came before "ready" and sends it then. Every call is answered with null.
class AuthRedirectChannel {
public:
    static inline const QString channelName = QStringLiteral("app.brivon/auth");
    using OnRedirect = std::function<void(const QUrl& redirect)>;

    // Installs the handler, then sends "ready" without waiting for the answer.
    AuthRedirectChannel(ui::Messenger messenger, OnRedirect onRedirect);

private:
    ui::MethodChannel channel_;
    OnRedirect onRedirect_;
};

}  // namespace brivon
