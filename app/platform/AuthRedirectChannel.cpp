/*
 * Turns each "redirect" call from the host into one callback with a parsed URL, and drops empty
 * text or text that strict parsing rejects.
 */
#include "AuthRedirectChannel.h"

namespace brivon {

AuthRedirectChannel::AuthRedirectChannel(ui::Messenger messenger, OnRedirect onRedirect)
    : channel_(channelName, std::move(messenger)), onRedirect_(std::move(onRedirect)) {
    channel_.setMethodCallHandler([this](ui::MethodCall call, ui::MethodResponder respond) {
        // Answered before the method is looked at, so other methods and unusable URLs get the same
        // answer.
        respond.success();
        if (call.method != QLatin1String("redirect")) return;
        const QString text = call.arguments.asString().value_or(QString());
        const QUrl url(text, QUrl::StrictMode);
        if (!text.isEmpty() && url.isValid() && onRedirect_) onRedirect_(url);
    });
    channel_.invokeMethod(QStringLiteral("ready"), {}, ui::MethodChannel::ReplyCallback{});
}

}  // namespace brivon
