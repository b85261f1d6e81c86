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
    // The error of the latest build, or null.
    std::exception_ptr error() const { return error_; }
    bool isUnused() const { return listenerCount_ == 0 && dependents_.empty(); }
    bool isDisposed() const { return disposed_; }

protected:
    // Computes the value and hands it to the typed holder; may throw.
    virtual void performBuild(Ref& ref) = 0;
    // Tells watchers that the value changed and queues `notify` for the listeners.
    void valueChanged(std::function<void()> notify);
    // A build that failed after an earlier one: watchers and listeners hear it as a change.
    virtual void buildFailed(std::exception_ptr error) = 0;
    // Clears the error of the last build; true when there was one (the next value is a recovery).
    bool takeError() { return static_cast<bool>(std::exchange(error_, nullptr)); }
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
    bool built_ = false;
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
    // `previous` is null for the first value after a failed first build.
    using Listener = std::function<void(const T* previous, const T& next)>;
    using ErrorListener = std::function<void(std::exception_ptr error)>;

    // The current value; rethrows the error of a failed build.
    const T& value() {
        ensureFresh();
        rethrowError();
        if (!value_) throw std::logic_error("[state] valor lido durante o próprio build: " + provider().name());
        return *value_;
    }
    bool hasValue() const { return value_.has_value(); }

    // Without `onError`, a failed build is logged instead.
    Subscription addListener(Listener listener, ErrorListener onError = {}) {
        const std::uint64_t id = nextListenerId_++;
        listeners_.push_back({id, std::move(listener), std::move(onError)});
        listenerAdded();
        std::weak_ptr<void> alive = aliveToken();
        return Subscription([this, alive, id] {
            if (alive.expired()) return;
            std::erase_if(listeners_, [id](const Entry& entry) { return entry.id == id; });
            listenerRemoved();
        });
    }

protected:
    // Publishes a new value; equal values (for types with ==) change nothing, unless the holder
    // is recovering from a failed build.
    void publish(T next) {
        const bool recovered = takeError();
        if (value_ && !recovered && detail::sameValue(*value_, next)) return;
        if (!value_ && !recovered) {
            value_ = std::move(next);
            return;
        }
        std::shared_ptr<const T> previous = value_ ? std::make_shared<const T>(std::move(*value_)) : nullptr;
        value_ = std::move(next);
        auto current = std::make_shared<const T>(*value_);
        deliver([this, previous, current] { notifyObservers(previous.get(), current.get()); },
                [previous, current](const Entry& entry) {
                    Listener listener = entry.listener;  // the listener may close its own subscription
                    listener(previous.get(), *current);
                });
    }

    const std::optional<T>& storedValue() const { return value_; }

private:
    struct Entry {
        std::uint64_t id;
        Listener listener;
        ErrorListener onError;
    };

    void buildFailed(std::exception_ptr error) override {
        deliver({}, [this, error, logged = false](const Entry& entry) mutable {
            if (entry.onError) {
                ErrorListener onError = entry.onError;
                onError(error);
            } else if (!logged) {
                logged = true;
                reportUnheard(error);
            }
        });
    }

    // Tells watchers of the change and queues `observe`, then `each` for every listener registered
    // now that is still registered when the change is delivered.
    template <class F>
    void deliver(std::function<void()> observe, F each) {
        std::vector<std::uint64_t> ids;
        for (const Entry& entry : listeners_) ids.push_back(entry.id);
        std::weak_ptr<void> alive = aliveToken();
        valueChanged([this, alive, ids = std::move(ids), observe = std::move(observe),
                      each = std::move(each)]() mutable {
            if (alive.expired()) return;
            if (observe) observe();
            for (std::uint64_t id : ids) {
                if (alive.expired()) return;
                auto it = std::find_if(listeners_.begin(), listeners_.end(),
                                       [id](const Entry& entry) { return entry.id == id; });
                if (it != listeners_.end()) each(*it);
            }
        });
    }

    void notifyObservers(const T* previous, const T* next);
    void reportUnheard(std::exception_ptr error);

    std::optional<T> value_;
    std::vector<Entry> listeners_;
    std::uint64_t nextListenerId_ = 1;
};

}  // namespace brivon::state
