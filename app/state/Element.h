#pragma once

#include "ProviderBase.h"
#include "Subscription.h"

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace brivon::state {

class Container;
class Ref;

// One live holder of a container: its value, the holders it watched in its last build, the
// holders that watch it, its listeners and its disposal hooks.
//
// Changes spread in two steps: a holder whose value changes marks the holders that watch it
// dirty and theirs "to check"; a stale holder is brought up to date when it is read, and at
// once when something listens to it. So a derived holder recomputes once per change, after
// everything it depends on, and never when a dependency ended up with an equal value.
class ElementBase {
public:
    ElementBase(Container& container, const ProviderBase& provider);
    ElementBase(const ElementBase&) = delete;
    ElementBase& operator=(const ElementBase&) = delete;
    virtual ~ElementBase();

    const ProviderBase& provider() const { return provider_; }
    Container& container() const { return container_; }
    Ref& ref() { return *ref_; }

    // Rebuilds when a watched holder changed or the holder was invalidated.
    void ensureFresh();
    // Throws away the value's basis: runs the disposal hooks and rebuilds on next need
    // (at once when listened to).
    void invalidate();

    bool isListened() const { return listenerCount_ > 0; }
    bool hasError() const { return static_cast<bool>(error_); }
    bool isUnused() const { return listenerCount_ == 0 && dependents_.empty(); }
    bool isDisposed() const { return disposed_; }

protected:
    // Computes the value and hands it to the typed holder; may throw.
    virtual void performBuild(Ref& ref) = 0;
    // Tells watchers that the value changed and queues `notify` for the listeners.
    void valueChanged(std::function<void()> notify);
    // Called from outside a container operation (a timer, a finished future): delivers what
    // the change queued.
    void settle();
    void rethrowError() const {
        if (error_) std::rethrow_exception(error_);
    }
    void listenerAdded();
    void listenerRemoved();
    std::weak_ptr<void> aliveToken() const { return alive_; }

private:
    friend class Container;
    friend class Ref;
    enum class Freshness { clean = 0, check = 1, dirty = 2 };

    void rebuild();
    void raise(Freshness level);
    void watchedBy(ElementBase* dependent);
    void unwatchedBy(ElementBase* dependent);
    void runDisposeHooks();
    void dispose();

    Container& container_;
    const ProviderBase& provider_;
    std::unique_ptr<Ref> ref_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);

    Freshness freshness_ = Freshness::dirty;
    bool building_ = false;
    bool disposed_ = false;
    std::exception_ptr error_;
    int listenerCount_ = 0;
    std::vector<ElementBase*> dependencies_;
    std::vector<ElementBase*> dependents_;
    std::vector<std::function<void()>> disposeHooks_;
    std::vector<Subscription> ownedSubscriptions_;
};

namespace detail {
template <class T>
bool sameValue(const T& a, const T& b) {
    if constexpr (std::equality_comparable<T>)
        return a == b;
    else
        return false;
}
}  // namespace detail

// A holder with a value of type T and typed listeners.
template <class T>
class ValueElement : public ElementBase {
public:
    using ElementBase::ElementBase;
    using Listener = std::function<void(const T& previous, const T& next)>;

    // The current value; rethrows the error of a failed build.
    const T& value() {
        ensureFresh();
        rethrowError();
        if (!value_) throw std::logic_error("[state] valor lido durante o próprio build: " + provider().name());
        return *value_;
    }
    bool hasValue() const { return value_.has_value(); }

    Subscription addListener(Listener listener) {
        const std::uint64_t id = nextListenerId_++;
        listeners_.emplace_back(id, std::move(listener));
        listenerAdded();
        std::weak_ptr<void> alive = aliveToken();
        return Subscription([this, alive, id] {
            if (alive.expired()) return;
            std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
            listenerRemoved();
        });
    }

protected:
    // Publishes a new value; equal values (for types with ==) change nothing.
    void publish(T next) {
        if (value_ && detail::sameValue(*value_, next)) return;
        if (!value_) {
            value_ = std::move(next);
            return;
        }
        auto previous = std::make_shared<T>(std::move(*value_));
        value_ = std::move(next);
        auto current = std::make_shared<T>(*value_);
        std::vector<std::uint64_t> ids;
        for (const auto& entry : listeners_) ids.push_back(entry.first);
        std::weak_ptr<void> alive = aliveToken();
        valueChanged([this, alive, ids = std::move(ids), previous, current] {
            if (alive.expired()) return;
            notifyObservers(previous.get(), current.get());
            for (std::uint64_t id : ids) {
                if (alive.expired()) return;
                auto it = std::find_if(listeners_.begin(), listeners_.end(),
                                       [id](const auto& entry) { return entry.first == id; });
                if (it == listeners_.end()) continue;
                Listener listener = it->second;  // the listener may close its own subscription
                listener(*previous, *current);
            }
        });
    }

    const std::optional<T>& storedValue() const { return value_; }

private:
    void notifyObservers(const T* previous, const T* next);

    std::optional<T> value_;
    std::vector<std::pair<std::uint64_t, Listener>> listeners_;
    std::uint64_t nextListenerId_ = 1;
};

}  // namespace brivon::state
