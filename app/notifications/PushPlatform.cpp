/*
 * Receives the host's push calls on a method channel and re-emits them as Qt signals. The
 * constructor installs the handler, which picks the signal by method name; messageFrom() flattens
 * the arguments of message calls into text pairs through channelText(). Listeners connect to the
 * signals and look entries up with PushMessage::value().
 */
#include "PushPlatform.h"

#include "platform/HostMessenger.h"

#include <stdexcept>

namespace brivon {

const state::Provider<std::shared_ptr<PushPlatform>> pushPlatformProvider{
    "pushPlatform", [](state::Ref& ref) { return std::make_shared<PushPlatform>(ref.read(hostMessengerProvider)); }};

namespace {

QString channelText(const ui::ChannelValue& value) {
    if (const auto text = value.asString()) return *text;
    if (const auto flag = value.asBool()) return *flag ? QStringLiteral("true") : QStringLiteral("false");
    if (const auto whole = value.asInt()) return QString::number(*whole);
    if (const auto real = value.asDouble()) return QString::number(*real);
    if (const auto bytes = value.asBytes()) return QString::fromUtf8(*bytes);
    // A value of another kind, such as a list or map, becomes an empty text; its key is still
    // kept.
    return {};
}

}  // namespace

std::optional<QString> PushMessage::value(const QString& key) const {
    // The first entry with the key wins.
    for (const auto& [name, text] : data)
        if (name == key) return text;
    return std::nullopt;
}

PushMessage PushPlatform::messageFrom(const ui::ChannelValue& arguments) {
    PushMessage message;
    for (const auto& [key, value] : arguments.map()) {
        const bool shown = key == QLatin1String("title") || key == QLatin1String("body");
        // Checked before the skip below, so a title of 3 throws although titles are not kept; a
        // null title passes.
        if (shown && !value.isNull() && !value.isString())
            throw std::invalid_argument("[notifications] título ou corpo de push que não é texto");
        if (shown || key == QLatin1String("aps") || value.isNull()) continue;
        message.data.emplace_back(key, channelText(value));
    }
    return message;
}

PushPlatform::PushPlatform(ui::Messenger messenger) : channel_(channelName, std::move(messenger)) {
    channel_.setMethodCallHandler([this](ui::MethodCall call, ui::MethodResponder respond) {
        if (call.method == QLatin1String("onToken")) {
            const QString token = call.arguments.value(QStringLiteral("token")).asString().value_or(QString());
            respond.success();
            // An empty or missing token is acknowledged but not emitted.
            if (token.isEmpty()) return;
            const QString provider =
                call.arguments.value(QStringLiteral("provider")).asString().value_or(QStringLiteral("APNS"));
            emit tokenReceived(PushToken{token, provider, false});
        } else if (call.method == QLatin1String("onMessage")) {
            // Parsed before the reply, so bad arguments throw with no success sent and no signal
            // emitted.
            const PushMessage message = messageFrom(call.arguments);
            // Answered before emitting, so the host's reply does not wait for directly connected
            // slots.
            respond.success();
            emit foregroundMessage(message);
        } else if (call.method == QLatin1String("onOpened")) {
            const PushMessage message = messageFrom(call.arguments);
            respond.success();
            emit openedMessage(message);
        } else {
            respond.success();
        }
    });
}

}  // namespace brivon
