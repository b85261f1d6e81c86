#pragma once

#include <functional>
#include <utility>

namespace brivon::state {

// A listener's registration. Closing it (or destroying it) removes the listener; an
// autoDispose holder whose last listener goes is disposed. Safe to outlive the container.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> closer) : closer_(std::move(closer)) {}
    Subscription(Subscription&& other) noexcept : closer_(std::exchange(other.closer_, {})) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            close();
            closer_ = std::exchange(other.closer_, {});
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { close(); }

    void close() {
        if (auto closer = std::exchange(closer_, {})) closer();
    }
    bool isActive() const { return static_cast<bool>(closer_); }

private:
    std::function<void()> closer_;
};

}  // namespace brivon::state
