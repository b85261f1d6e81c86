/*
 * Reads the outcome variant of a method reply without throwing, builds the exception texts for
 * failed and unimplemented calls, and prints replies for debugging.
 */
#include "uiengine/MethodReply.h"

#include <QDebug>

namespace brivon::ui {

namespace {
// Handed out by reference when the variant holds another alternative, so both fallbacks need
// static lifetime.
const ChannelValue noValue;
const MethodError noError;

std::string where(const QString& channel, const QString& method) {
    // Both names must be empty to drop the suffix; channel "a" with an empty method still gives "
    // (a · )".
    if (channel.isEmpty() && method.isEmpty()) return {};
    return QStringLiteral(" (%1 · %2)").arg(channel, method).toStdString();
}
}  // namespace

const ChannelValue& MethodReply::value() const {
    const auto* value = std::get_if<ChannelValue>(&outcome_);
    return value ? *value : noValue;
}

const MethodError& MethodReply::error() const {
    const auto* error = std::get_if<MethodError>(&outcome_);
    return error ? *error : noError;
}

// The base is initialised before error_, so the text is built from error before it is moved away.
MethodCallFailed::MethodCallFailed(const QString& channel, const QString& method, MethodError error)
    : std::runtime_error("[channel] chamada falhou" + where(channel, method) + ": " + error.code.toStdString() +
                         (error.message.isEmpty() ? std::string() : ": " + error.message.toStdString())),
      error_(std::move(error)) {}

MethodNotImplemented::MethodNotImplemented(const QString& channel, const QString& method)
    : std::runtime_error("[channel] método não implementado" + where(channel, method)) {}

QDebug operator<<(QDebug debug, const MethodReply& reply) {
    // Restores the caller's spacing on return; nospace() would otherwise stay in effect.
    QDebugStateSaver saver(debug);
    debug.nospace();
    if (reply.isSuccess()) return debug << "success(" << reply.value() << ")";
    if (reply.isError())
        return debug << "error(" << reply.error().code << ", " << reply.error().message << ", " << reply.error().details
                     << ")";
    return debug << "notImplemented";
}

}  // namespace brivon::ui
