/*
 * Carries plain texts over the messenger by wrapping each one in a ChannelValue and unwrapping it
 * in the callbacks on the other side.
 */
#include "uiengine/MessageChannel.h"

namespace brivon::ui {

void MessageResponder::reply(const QString& text) const {
    responder_.reply(ChannelValue(text));
}

void MessageChannel::send(const QString& message, ReplyCallback onReply) const {
    Messenger::ReplyCallback decode;
    if (onReply)
        decode = [onReply = std::move(onReply)](std::optional<ChannelValue> reply) {
            // A reply that is not a text also arrives as nullopt, just like no reply.
            onReply(reply ? reply->asString() : std::nullopt);
        };
    messenger_.send(name_, message, std::move(decode));
}

void MessageChannel::setMessageHandler(Handler handler) {
    if (!handler) {
        registration_.reset();
        return;
    }
    // The new handler is installed before the assignment resets the old registration, whose older
    // token no longer matches, so the new one stays.
    registration_ = messenger_.setHandler(
        name_, [name = name_, handler = std::move(handler)](ChannelValue message, Messenger::Responder responder) {
            auto text = message.asString();
            if (!text) {
                qWarning("[channel] \"%s\" recebeu uma mensagem que não é texto", qUtf8Printable(name));
                return;
            }
            handler(std::move(*text), MessageResponder(std::move(responder)));
        });
}

}  // namespace brivon::ui
