#pragma once

#include "uiengine/Messenger.h"

#include <QString>

#include <functional>
#include <optional>

namespace brivon::ui {

// How a message handler answers one message, at once or later; the first reply counts. A message
// let go without a reply leaves the sender with none.
class MessageResponder {
public:
    explicit MessageResponder(Messenger::Responder responder) : responder_(std::move(responder)) {}

    void reply(const QString& text) const;
    bool answered() const { return responder_.answered(); }

private:
    Messenger::Responder responder_;
};

// A named channel of texts on one end of an engine ("app.brivon/output"), with a handler on each
// side and an optional reply per message. Delivery follows the messenger's rules: through the main
// thread's event loop, in order, never inside send. The channel owns its handler.
class MessageChannel {
public:
    using Handler = std::function<void(QString message, MessageResponder respond)>;
    // No reply: the other side has no handler, or it did not answer.
    using ReplyCallback = std::function<void(std::optional<QString> reply)>;

    MessageChannel(QString name, Messenger messenger) : name_(std::move(name)), messenger_(std::move(messenger)) {}

    const QString& name() const { return name_; }
    const Messenger& messenger() const { return messenger_; }

    void send(const QString& message, ReplyCallback onReply = {}) const;
    // Replaces this channel's handler; an empty one removes it. Messages that are not texts
    // (another kind of channel under the same name) are logged and get no reply.
    void setMessageHandler(Handler handler);

private:
    QString name_;
    Messenger messenger_;
    Messenger::Registration registration_;
};

}  // namespace brivon::ui
