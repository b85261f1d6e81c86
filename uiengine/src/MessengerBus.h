#pragma once

#include "uiengine/Messenger.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>

namespace brivon::ui {

// The channels of one engine: both ends' handlers and the queue of work waiting for the event
// loop. Owned by its engine; everything else holds it weakly.
class MessengerBus : public std::enable_shared_from_this<MessengerBus> {
public:
    explicit MessengerBus(QString engineName) : engineName_(std::move(engineName)) {}
    MessengerBus(const MessengerBus&) = delete;
    MessengerBus& operator=(const MessengerBus&) = delete;
    ~MessengerBus() { close(); }

    const QString& engineName() const { return engineName_; }
    bool isOpen() const { return open_; }

    // Runs `task` on a later turn of the main thread's event loop, after the tasks posted before
    // it, unless the bus is closed by then.
    void post(std::function<void()> task);
    void deliver(Side to, const QString& channel, ChannelValue message, Messenger::ReplyCallback onReply);

    quint64 install(Side side, const QString& channel, Messenger::Handler handler);
    void remove(Side side, const QString& channel, quint64 token);

    // Drops every handler and every task still waiting; nothing is accepted afterwards.
    void close();

private:
    struct Entry {
        quint64 token;
        std::shared_ptr<const Messenger::Handler> handler;
    };

    std::map<QString, Entry>& handlers(Side side) { return side == Side::host ? hostHandlers_ : appHandlers_; }
    void runNext();

    QString engineName_;
    std::map<QString, Entry> hostHandlers_;
    std::map<QString, Entry> appHandlers_;
    std::deque<std::function<void()>> queue_;
    quint64 nextToken_ = 1;
    bool open_ = true;
};

struct Messenger::Responder::State {
    State(std::weak_ptr<MessengerBus> bus, QString channel, Messenger::ReplyCallback onReply)
        : bus(std::move(bus)), channel(std::move(channel)), onReply(std::move(onReply)) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    // A handler that let go of its call without answering leaves the sender with no reply.
    ~State() {
        if (!answered) answer(std::nullopt);
    }

    void answer(std::optional<ChannelValue> value);

    std::weak_ptr<MessengerBus> bus;
    QString channel;
    Messenger::ReplyCallback onReply;
    bool answered = false;
};

}  // namespace brivon::ui
