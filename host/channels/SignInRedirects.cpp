/*
 * Holds redirects in a list until the app calls "ready", then sends them in the order they came.
 * Both open() and the handler go through send(), which does nothing before `ready_` is set, so
 * either may happen first.
 */
#include "SignInRedirects.h"

#include "ChannelNames.h"

namespace brivon::host {

SignInRedirects::SignInRedirects(const ui::Messenger& messenger)
    : channel_(std::make_unique<ui::MethodChannel>(channelNames::auth, messenger)) {
    channel_->setMethodCallHandler([this](const ui::MethodCall& call, const ui::MethodResponder& respond) {
        if (call.method == QLatin1String("ready")) {
            ready_ = true;
            send();
        }
        respond.success();
    });
}

void SignInRedirects::open(const QStringList& redirects) {
    pending_.append(redirects);
    send();
}

void SignInRedirects::send() {
    if (!ready_) return;
    for (const QString& redirect : std::as_const(pending_)) channel_->invokeMethod(QStringLiteral("redirect"), redirect, {});
    // Without this a second "ready" would deliver the same redirects again.
    pending_.clear();
}

}  // namespace brivon::host
