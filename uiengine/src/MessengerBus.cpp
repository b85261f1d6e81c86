/*
 * Queues deliveries and replies as tasks and runs one per turn of the event loop. Delivering a
 * message looks up the receiving end's handler and gives it a responder, whose answer is posted
 * back as another task. Closing stops new work before it releases handlers and waiting tasks.
 */
#include "MessengerBus.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <exception>
#include <utility>

namespace brivon::ui {

namespace {
QByteArray describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "erro desconhecido";
    }
}
}  // namespace

void MessengerBus::post(std::function<void()> task) {
    if (!open_) return;
    queue_.push_back(std::move(task));
    // One queued call per task. The bus is reached weakly: a call that comes after the engine
    // was disposed finds nothing to run.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [bus = weak_from_this()] {
            if (auto alive = bus.lock()) alive->runNext();
        },
        Qt::QueuedConnection);
}

void MessengerBus::runNext() {
    // Closing empties the queue but not Qt's event queue: if three tasks wait at that moment,
    // three calls may still arrive and find nothing.
    if (queue_.empty()) return;
    // Taken off the queue before it runs, since the task may post more work or close the bus.
    auto task = std::move(queue_.front());
    queue_.pop_front();
    try {
        task();
    } catch (...) {
        qWarning("[channel] engine \"%s\": entrega falhou: %s", qUtf8Printable(engineName_),
                 describe(std::current_exception()).constData());
    }
}

void MessengerBus::deliver(Side to, const QString& channel, ChannelValue message, Messenger::ReplyCallback onReply) {
    auto& table = handlers(to);
    const auto found = table.find(channel);
    if (found == table.end()) {
        // Called directly, as this already runs in a later turn than the send.
        if (onReply) onReply(std::nullopt);
        return;
    }
    // Held here so that a handler may remove or replace itself while it runs.
    const auto handler = found->second.handler;
    auto state = std::make_shared<Messenger::Responder::State>(weak_from_this(), channel, std::move(onReply));
    try {
        (*handler)(std::move(message), Messenger::Responder(std::move(state)));
    } catch (...) {
        qWarning("[channel] engine \"%s\": o tratador de \"%s\" falhou: %s", qUtf8Printable(engineName_),
                 qUtf8Printable(channel), describe(std::current_exception()).constData());
    }
}

quint64 MessengerBus::install(Side side, const QString& channel, Messenger::Handler handler) {
    if (!open_) return 0;
    const quint64 token = nextToken_++;
    // Replacing an entry gives the channel a new token. If token 1 is replaced by token 2, a late
    // remove with token 1 leaves the new handler alone. Counting starts at 1, which leaves 0 to
    // mean not installed.
    handlers(side).insert_or_assign(channel, Entry{token, std::make_shared<const Messenger::Handler>(std::move(handler))});
    return token;
}

void MessengerBus::remove(Side side, const QString& channel, quint64 token) {
    auto& table = handlers(side);
    const auto found = table.find(channel);
    if (found != table.end() && found->second.token == token) table.erase(found);
}

void MessengerBus::close() {
    open_ = false;
    // Moved out first: what they hold may call back into the bus while it is destroyed.
    auto queue = std::exchange(queue_, {});
    auto hostHandlers = std::exchange(hostHandlers_, {});
    auto appHandlers = std::exchange(appHandlers_, {});
}

void Messenger::Responder::State::answer(std::optional<ChannelValue> value) {
    // Set before anything else, even when nobody waits for a reply, so that a second reply is
    // noticed and the destructor does not answer again.
    answered = true;
    if (!onReply) return;
    auto alive = bus.lock();
    if (!alive || !alive->isOpen()) return;
    if (value) value = value->detached();
    alive->post([callback = std::move(onReply), value = std::move(value)] { callback(value); });
}

}  // namespace brivon::ui
