#pragma once

#include "uiengine/ChannelValue.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace brivon::ui {

class MessengerBus;

// The two ends of an engine's channels: the host's and the app's. A message sent from one end
// reaches the handler that the other end installed under the same channel name.
enum class Side { host, app };

// One end of one engine's channels. A light handle: copies talk to the same end, and once the
// engine is gone every operation does nothing (messages go nowhere, no reply ever comes).
//
// Everything is delivered through the event loop of the main thread, in the order sent: a
// handler never runs inside `send`, and a reply never reaches its callback inside the handler's
// answer. The handler is looked up when the message is delivered, so a handler installed right
// after a send (before the event loop runs) still gets the message. Main thread only.
class Messenger {
public:
    // No reply: the other end has no handler for the channel, or its handler gave no answer.
    using ReplyCallback = std::function<void(std::optional<ChannelValue> reply)>;

    // The answer to one delivered message. Copies share that answer: the first reply counts,
    // later ones are logged and dropped. When the last copy goes without a reply, the sender
    // gets no reply.
    class Responder {
    public:
        void reply(std::optional<ChannelValue> value) const;
        bool answered() const;

    private:
        friend class MessengerBus;
        struct State;
        explicit Responder(std::shared_ptr<State> state) : state_(std::move(state)) {}
        std::shared_ptr<State> state_;
    };

    using Handler = std::function<void(ChannelValue message, Responder responder)>;

    // Keeps a handler installed: it is removed when the registration is dropped or reset, unless
    // another handler has replaced it on that channel since.
    class Registration {
    public:
        Registration() = default;
        Registration(Registration&& other) noexcept;
        Registration& operator=(Registration&& other) noexcept;
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        ~Registration();
        void reset();

    private:
        friend class Messenger;
        std::weak_ptr<MessengerBus> bus_;
        Side side_ = Side::host;
        QString channel_;
        quint64 token_ = 0;
    };

    // A handle that belongs to no engine.
    Messenger() = default;

    Side side() const { return side_; }
    // False once the engine has been disposed.
    bool isConnected() const;

    // Sends a copy of `message` to the other end's handler of `channel`.
    void send(const QString& channel, const ChannelValue& message, ReplyCallback onReply = {}) const;
    // Installs the handler of messages that the other end sends on `channel`, replacing this
    // end's previous one.
    [[nodiscard]] Registration setHandler(const QString& channel, Handler handler) const;

private:
    friend class UiEngine;
    Messenger(std::weak_ptr<MessengerBus> bus, Side side) : bus_(std::move(bus)), side_(side) {}

    std::weak_ptr<MessengerBus> bus_;
    Side side_ = Side::host;
};

}  // namespace brivon::ui
