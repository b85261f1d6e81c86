#pragma once

#include "uiengine/ChannelValue.h"
#include "uiengine/Messenger.h"
#include "uiengine/MethodCall.h"
#include "uiengine/MethodReply.h"

#include <QFuture>
#include <QString>

#include <functional>

namespace brivon::ui {

// How a handler answers one call, at once or later: copies share the call's one answer (the
// first counts). A call let go without an answer is answered not-implemented.
class MethodResponder {
public:
    explicit MethodResponder(Messenger::Responder responder) : responder_(std::move(responder)) {}

    void success(const ChannelValue& value = {}) const;
    void error(const QString& code, const QString& message = {}, const ChannelValue& details = {}) const;
    void notImplemented() const;
    void reply(const MethodReply& reply) const;
    bool answered() const { return responder_.answered(); }

private:
    Messenger::Responder responder_;
};

// A named method channel on one end of an engine ("app.brivon/display" on the host's end talks to
// the same name on the app's end). Calls go both ways; each side installs the handler of the calls
// it receives. Arguments and results are copied across. Replies come through the main thread's
// event loop, never inside invokeMethod; a call that the other side has no handler for is answered
// not-implemented. Once the engine is disposed, calls are never answered: callbacks are dropped
// and futures canceled.
//
// The channel owns its handler: destroying the channel removes it.
class MethodChannel {
public:
    using Handler = std::function<void(MethodCall call, MethodResponder respond)>;
    using ReplyCallback = std::function<void(MethodReply reply)>;

    MethodChannel(QString name, Messenger messenger) : name_(std::move(name)), messenger_(std::move(messenger)) {}

    const QString& name() const { return name_; }
    const Messenger& messenger() const { return messenger_; }

    // `onReply` may be empty when nobody waits for the answer.
    void invokeMethod(const QString& method, const ChannelValue& arguments, ReplyCallback onReply) const;
    // Finishes with the reply's value, or fails with MethodCallFailed or MethodNotImplemented.
    QFuture<ChannelValue> invokeMethod(const QString& method, const ChannelValue& arguments = {}) const;

    // Replaces this channel's handler; an empty one removes it. A handler that throws
    // MethodCallFailed answers that error, MethodNotImplemented answers not-implemented, and any
    // other exception answers the error "error" with the exception's text (unless it had
    // answered already).
    void setMethodCallHandler(Handler handler);

private:
    QString name_;
    Messenger messenger_;
    Messenger::Registration registration_;
};

}  // namespace brivon::ui
