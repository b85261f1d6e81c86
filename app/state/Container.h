#pragma once

#include "ContainerObserver.h"
#include "Element.h"
#include "ErrorText.h"
#include "ProviderBase.h"
#include "Subscription.h"

#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace brivon::state {

// Holds the live state holders of one UI engine: each recipe gets its holder the first time it
// is read, watched or listened to. Everything runs on the thread that owns the container.
//
// A listener hears every change synchronously: when a holder's writer publishes a value, the
// listeners of that holder and of every holder derived from it have run before the write returns.
class Container {
public:
    explicit Container(std::vector<Override> overrides = {},
                       std::vector<std::shared_ptr<ContainerObserver>> observers = {});
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;
    ~Container();

    // The current value, built if needed. An autoDispose holder that nobody watches is built
    // for this read only. Rethrows the error of a failed build.
    template <class P>
    typename P::Value read(const P& provider) {
        Batch batch(*this);
        auto& element = elementFor(provider);
        return element.value();
    }

    // Calls `listener` with every new value (with the previous one when it takes two
    // arguments). With fireImmediately, a one-argument listener also gets the current value.
    // A failed build is a change too: it is logged, and the value after it is heard even when it
    // equals the one before the failure.
    template <class P, class F>
    [[nodiscard]] Subscription listen(const P& provider, F listener, bool fireImmediately = false) {
        return listenTo(provider, std::move(listener), {}, fireImmediately);
    }

    // The same, with `onError` called with the error of every failed build (and of the current
    // one, with fireImmediately) instead of logging it.
    template <class P, class F, class E>
        requires std::is_invocable_v<E&, std::exception_ptr>
    [[nodiscard]] Subscription listen(const P& provider, F listener, E onError, bool fireImmediately = false) {
        return listenTo(provider, std::move(listener), std::move(onError), fireImmediately);
    }

    // The writer object of a notifier holder. An autoDispose notifier must be watched first.
    template <class P>
    typename P::NotifierType& notifier(const P& provider) {
        Batch batch(*this);
        auto& element = elementFor(provider);
        element.ensureFresh();
        if (provider.lifetime() == Lifetime::autoDispose && element.isUnused())
            throw std::logic_error("[state] notifier de holder autoDispose sem ouvinte: " + provider.name());
        return element.notifierObject();
    }

    // Drops the holder's value: disposal hooks run, and it rebuilds on next need.
    void invalidate(const ProviderBase& provider);

    bool exists(const ProviderBase& provider) const { return elements_.contains(&provider); }

    // Groups container work: changes are delivered and unused holders disposed when the
    // outermost batch ends.
    class Batch {
    public:
        explicit Batch(Container& container);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        Container& container_;
    };

private:
    friend class ElementBase;
    friend class Ref;
    template <class T>
    friend class ValueElement;

    template <class P>
    typename P::ElementType& elementFor(const P& provider) {
        return static_cast<typename P::ElementType&>(elementForBase(provider));
    }
    ElementBase& elementForBase(const ProviderBase& provider);
    ElementBase* find(const ProviderBase& provider) const;

    template <class P, class F>
    Subscription listenTo(const P& provider, F listener, std::function<void(std::exception_ptr)> onError,
                          bool fireImmediately) {
        using T = typename P::Value;
        Batch batch(*this);
        auto& element = elementFor(provider);
        element.ensureFresh();
        Subscription subscription = element.addListener(adaptListener<T>(listener), onError);
        if (fireImmediately) {
            if constexpr (std::is_invocable_v<F&, const T&>) {
                if (element.hasError()) {
                    if (onError) onError(element.error());
                } else if (element.hasValue()) {
                    listener(element.value());
                }
            } else {
                throw std::logic_error("[state] fireImmediately pede um ouvinte de um argumento");
            }
        }
        return subscription;
    }

    // A two-argument listener is not told of a first value that has nothing before it.
    template <class T, class F>
    static std::function<void(const T*, const T&)> adaptListener(F& listener) {
        if constexpr (std::is_invocable_v<F&, const T&, const T&>)
            return [listener](const T* previous, const T& next) mutable {
                if (previous) listener(*previous, next);
            };
        else
            return [listener](const T*, const T& next) mutable { listener(next); };
    }

    void scheduleRefresh(ElementBase* element);
    void queueNotification(std::function<void()> notification);
    void releaseIfUnused(ElementBase* element);
    void settle();
    void disposeNow(ElementBase* element);
    void report(const char* what, const std::string& name) const;

    std::vector<Override> overrides_;
    std::vector<std::shared_ptr<ContainerObserver>> observers_;
    std::unordered_map<const ProviderBase*, std::unique_ptr<ElementBase>> elements_;
    std::vector<const ProviderBase*> creationOrder_;
    struct PendingRefresh {
        std::weak_ptr<void> alive;
        ElementBase* element;
    };
    std::deque<PendingRefresh> refreshQueue_;
    std::deque<std::function<void()>> notifications_;
    std::vector<ElementBase*> releaseCandidates_;
    int batchDepth_ = 0;
    bool settling_ = false;
    bool destroying_ = false;
};

template <class T>
void ValueElement<T>::notifyObservers(const T* previous, const T* next) {
    for (const auto& observer : container().observers_) observer->didUpdateProvider(provider(), previous, next);
}

template <class T>
void ValueElement<T>::reportUnheard(std::exception_ptr error) {
    container().report("build falhou", provider().name() + ": " + errorText(error).toStdString());
}

}  // namespace brivon::state
