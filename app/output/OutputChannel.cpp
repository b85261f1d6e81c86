/*
 * Receives texts from the host and sorts them into two requests, an empty text and JSON states. A
 * state is decoded fully before the callback sees it, so an unreadable one changes nothing.
 * Requests are answered when their asynchronous work ends.
 */
#include "OutputChannel.h"

#include "state/WhenFinished.h"

#include <QDebug>

namespace brivon {

OutputChannel::OutputChannel(ui::Messenger messenger, std::shared_ptr<const AppLocalizations> l10n, OnState onState,
                             OnDone onDispose, OnDone onMediaReset)
    : channel_(channelName, std::move(messenger)),
      l10n_(std::move(l10n)),
      onState_(std::move(onState)),
      onDispose_(std::move(onDispose)),
      onMediaReset_(std::move(onMediaReset)) {
    channel_.setMessageHandler([this](QString message, ui::MessageResponder respond) { handle(message, respond); });
    // Sent after the handler is in place, so a state sent in reply finds a receiver.
    channel_.send(QStringLiteral("ready"));
}

void OutputChannel::handle(const QString& message, const ui::MessageResponder& respond) {
    if (message == QLatin1String("dispose"))
        return replyWhenDone(onDispose_, message, QStringLiteral("disposed"), respond);
    if (message == QLatin1String("mediaReset")) return replyWhenDone(onMediaReset_, message, QString(), respond);
    if (message.isEmpty()) return respond.reply(QString());
    OutputStatePtr state;
    try {
        const Json json = decodeJson(message.toUtf8());
        if (!json.is_object()) throw JsonTypeError(QStringLiteral("[output] o estado recebido não é um objeto"));
        state = OutputState::fromJson(json, *l10n_);
    } catch (const std::exception& error) {
        // The state shown stays; the host expects no answer it could act on.
        qWarning().noquote() << "[output] estado de saída ilegível:" << error.what();
        return;
    }
    // Outside the try block, so an exception from the callback is not logged as an unreadable
    // state.
    onState_(std::move(state));
    respond.reply(QString());
}

void OutputChannel::replyWhenDone(const OnDone& callback, const QString& message, const QString& reply,
                                  const ui::MessageResponder& respond) {
    // The reply and responder are captured by value, since the references end with this call while
    // the work may go on.
    state::whenFinished(callback(), &context_, [message, reply, respond](QFuture<void> done) {
        try {
            // The work has already finished, so this does not block; it rethrows an exception
            // stored in the future. The answer is sent either way, so the host is not left
            // waiting.
            done.waitForFinished();
        } catch (const std::exception& error) {
            qWarning().noquote() << "[output]" << message << "falhou:" << error.what();
        }
        respond.reply(reply);
    });
}

}  // namespace brivon
