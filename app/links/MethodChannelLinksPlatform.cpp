/*
 * Turns the host's "onLink" calls into the link signal, passing on only text that parses as a URL.
 */
#include "MethodChannelLinksPlatform.h"

namespace brivon {

MethodChannelLinksPlatform::MethodChannelLinksPlatform(ui::Messenger messenger, QObject* parent)
    : QObject(parent), channel_(channelName, std::move(messenger)) {
    channel_.setMethodCallHandler([this](ui::MethodCall call, ui::MethodResponder respond) {
        // Answered before any check or listener runs, so the reply does not depend on what the
        // link leads to.
        respond.success();
        if (call.method != QLatin1String("onLink")) return;
        const QString text = call.arguments.asString().value_or(QString());
        if (text.isEmpty()) return;
        const QUrl url(text, QUrl::StrictMode);
        if (url.isValid()) emit link(url);
    });
}

}  // namespace brivon
