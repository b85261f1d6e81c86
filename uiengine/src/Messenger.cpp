/*
 * Connects the light handles to the bus, which they hold weakly and lock for each operation. A
 * send becomes a task on the bus that later delivers to the opposite end, and setHandler returns a
 * registration whose token identifies the installed handler until it is reset.
 */
#include "uiengine/Messenger.h"

#include "MessengerBus.h"

#include <utility>

namespace brivon::ui {

void Messenger::Responder::reply(std::optional<ChannelValue> value) const {
    if (state_->answered) {
        qWarning("[channel] resposta repetida ignorada em \"%s\"", qUtf8Printable(state_->channel));
        return;
    }
    state_->answer(std::move(value));
}

bool Messenger::Responder::answered() const {
    return state_->answered;
}

Messenger::Registration::Registration(Registration&& other) noexcept
    : bus_(std::move(other.bus_)),
      side_(other.side_),
      channel_(std::move(other.channel_)),
      token_(std::exchange(other.token_, 0)) {}

Messenger::Registration& Messenger::Registration::operator=(Registration&& other) noexcept {
    if (this != &other) {
        reset();
        bus_ = std::move(other.bus_);
        side_ = other.side_;
        channel_ = std::move(other.channel_);
        token_ = std::exchange(other.token_, 0);
    }
    return *this;
}

Messenger::Registration::~Registration() {
    reset();
}

void Messenger::Registration::reset() {
    if (token_ == 0) return;
    if (auto bus = bus_.lock()) bus->remove(side_, channel_, token_);
    bus_.reset();
    token_ = 0;
}

bool Messenger::isConnected() const {
    const auto bus = bus_.lock();
    return bus && bus->isOpen();
}

void Messenger::send(const QString& channel, const ChannelValue& message, ReplyCallback onReply) const {
    const auto bus = bus_.lock();
    if (!bus || !bus->isOpen()) return;
    const Side to = side_ == Side::host ? Side::app : Side::host;
    // The message is detached now, so later changes by the sender do not reach it. The bus is
    // captured as a raw pointer because its own queue holds the task: a shared pointer would form
    // a cycle and keep the bus alive.
    bus->post([bus = bus.get(), to, channel, message = message.detached(), onReply = std::move(onReply)]() mutable {
        bus->deliver(to, channel, std::move(message), std::move(onReply));
    });
}

Messenger::Registration Messenger::setHandler(const QString& channel, Handler handler) const {
    Registration registration;
    const auto bus = bus_.lock();
    // An empty handler installs nothing and leaves this end's current handler in place; removal
    // goes through the registration.
    if (!bus || !handler) return registration;
    registration.token_ = bus->install(side_, channel, std::move(handler));
    if (registration.token_ == 0) return registration;
    registration.bus_ = bus;
    registration.side_ = side_;
    registration.channel_ = channel;
    return registration;
}

}  // namespace brivon::ui
