/*
 * Encodes method calls and their replies as channel values and decodes them at the other end. An
 * invocation sends the encoded call and turns the raw reply into a MethodReply, delivered to a
 * callback or through a future. On the receiving end, the installed handler gets the decoded call
 * and a responder, and exceptions it throws become replies.
 */
#include "uiengine/MethodChannel.h"

#include <QPromise>

#include <exception>
#include <memory>

namespace brivon::ui {

// On the messenger a call is a map {"method", "arguments"}; a success is the list [value], an
// error the list [code, message, details], and not-implemented is no reply at all, which is also
// what a channel without a handler gives.
namespace {
const QString methodKey = QStringLiteral("method");
const QString argumentsKey = QStringLiteral("arguments");

ChannelValue encodeCall(const QString& method, const ChannelValue& arguments) {
    return ChannelValue::Map{{methodKey, method}, {argumentsKey, arguments}};
}

std::optional<MethodCall> decodeCall(ChannelValue message) {
    auto method = message.value(methodKey).asString();
    if (!message.isMap() || !method) return std::nullopt;
    // A call without arguments decodes with null ones, because a missing key reads as null.
    return MethodCall{std::move(*method), message.value(argumentsKey)};
}

std::optional<ChannelValue> encodeReply(const MethodReply& reply) {
    if (reply.isSuccess()) return ChannelValue::List{reply.value()};
    if (reply.isError()) return ChannelValue::List{reply.error().code, reply.error().message, reply.error().details};
    return std::nullopt;
}

MethodReply decodeReply(const std::optional<ChannelValue>& reply) {
    if (!reply) return MethodReply::notImplemented();
    const auto& items = reply->list();
    // The length tells the cases apart, because a success is wrapped once more: the value [1, 2,
    // 3] travels as [[1, 2, 3]], one item, and is not taken for an error. A null success travels
    // as [null], which differs from no reply.
    if (reply->isList() && items.size() == 1) return MethodReply::success(items[0]);
    if (reply->isList() && items.size() == 3 && items[0].isString() && items[1].isString())
        return MethodReply::failure(*items[0].asString(), *items[1].asString(), items[2]);
    return MethodReply::failure(QStringLiteral("invalid_reply"),
                                QStringLiteral("[channel] a resposta não veio de um canal de métodos"));
}
}  // namespace

void MethodResponder::success(const ChannelValue& value) const {
    reply(MethodReply::success(value));
}

void MethodResponder::error(const QString& code, const QString& message, const ChannelValue& details) const {
    reply(MethodReply::failure(code, message, details));
}

// This still uses up the call's one answer, so a later success or error is logged and dropped.
void MethodResponder::notImplemented() const {
    reply(MethodReply::notImplemented());
}

void MethodResponder::reply(const MethodReply& reply) const {
    responder_.reply(encodeReply(reply));
}

void MethodChannel::invokeMethod(const QString& method, const ChannelValue& arguments, ReplyCallback onReply) const {
    Messenger::ReplyCallback decode;
    // An empty callback stays empty instead of being wrapped, so the bus posts no reply task and
    // nothing calls an empty function.
    if (onReply)
        decode = [onReply = std::move(onReply)](std::optional<ChannelValue> reply) { onReply(decodeReply(reply)); };
    messenger_.send(name_, encodeCall(method, arguments), std::move(decode));
}

QFuture<ChannelValue> MethodChannel::invokeMethod(const QString& method, const ChannelValue& arguments) const {
    // Shared because callbacks must be copyable; when the callback is dropped unanswered (the
    // engine went away) the promise goes with it and the future is canceled.
    auto promise = std::make_shared<QPromise<ChannelValue>>();
    promise->start();
    // The reply needs the main thread's event loop, so blocking that thread on this future would
    // keep it from ever finishing.
    QFuture<ChannelValue> future = promise->future();
    invokeMethod(method, arguments, [promise, channel = name_, method](MethodReply reply) {
        if (reply.isSuccess())
            promise->addResult(reply.value());
        else if (reply.isError())
            promise->setException(std::make_exception_ptr(MethodCallFailed(channel, method, reply.error())));
        else
            promise->setException(std::make_exception_ptr(MethodNotImplemented(channel, method)));
        // Needed after an exception as well as after a result; a promise destroyed unfinished
        // cancels its future.
        promise->finish();
    });
    return future;
}

void MethodChannel::setMethodCallHandler(Handler handler) {
    if (!handler) {
        registration_.reset();
        return;
    }
    registration_ = messenger_.setHandler(
        name_, [name = name_, handler = std::move(handler)](ChannelValue message, Messenger::Responder responder) {
            // Kept for the whole call so that a throwing handler can still be answered. Once this
            // and the handler's copies are gone without an answer, the caller gets
            // not-implemented.
            const MethodResponder respond(std::move(responder));
            auto call = decodeCall(std::move(message));
            if (!call) {
                respond.error(QStringLiteral("invalid_call"),
                              QStringLiteral("[channel] a mensagem não é uma chamada de método"));
                return;
            }
            // A handler may answer first and throw afterwards; the first answer then stands and
            // the failure is only logged.
            const auto fail = [&](const MethodReply& reply, const char* what) {
                if (respond.answered())
                    qWarning("[channel] \"%s\" · %s falhou depois de responder: %s", qUtf8Printable(name),
                             qUtf8Printable(call->method), what);
                else
                    respond.reply(reply);
            };
            // The two method exceptions derive from std::runtime_error, so they must be caught
            // before std::exception, or both would become the generic error. Anything not derived
            // from std::exception passes on to the bus, which logs it.
            try {
                handler(*call, respond);
            } catch (const MethodCallFailed& failure) {
                fail(MethodReply::failure(failure.error()), failure.what());
            } catch (const MethodNotImplemented& failure) {
                fail(MethodReply::notImplemented(), failure.what());
            } catch (const std::exception& failure) {
                fail(MethodReply::failure(QStringLiteral("error"), QString::fromUtf8(failure.what())), failure.what());
            }
        });
}

}  // namespace brivon::ui
