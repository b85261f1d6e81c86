#pragma once

#include "Container.h"
#include "Element.h"
#include "ProviderBase.h"
#include "Ref.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace brivon::state {

template <class N>
class NotifierProvider;

// The one writer of a holder's state. `build` gives the first state (and the state again
// whenever a holder it watches changes); the notifier's own operations publish new states.
template <class T>
class Notifier {
public:
    using Value = T;
    Notifier() = default;
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;
    virtual ~Notifier() = default;

    const T& state() const { return link_->currentState(); }

protected:
    virtual T build(Ref& ref) = 0;

    // Publishes `next` (an equal value changes nothing) and delivers it to every listener
    // before returning.
    void setState(T next) { link_->publishState(std::move(next)); }

    Ref& ref() const { return link_->ref(); }

private:
    template <class N>
    friend class NotifierProvider;

    struct Link {
        virtual ~Link() = default;
        virtual const T& currentState() = 0;
        virtual void publishState(T next) = 0;
        virtual Ref& ref() = 0;
    };
    Link* link_ = nullptr;
};

// The recipe of a notifier holder: N is a Notifier<T> subclass made by `create` (its default
// constructor when none is given).
template <class N>
class NotifierProvider : public ProviderBase {
public:
    using NotifierType = N;
    using Value = typename N::Value;
    using Create = std::function<std::unique_ptr<N>()>;

    class Element : public ValueElement<Value>, private Notifier<Value>::Link {
    public:
        Element(Container& container, const NotifierProvider& provider, const Create& create)
            : ValueElement<Value>(container, provider), notifier_(create()) {
            static_cast<Notifier<Value>&>(*notifier_).link_ = this;
        }

        N& notifierObject() { return *notifier_; }

    private:
        void performBuild(Ref& ref) override { this->publish(static_cast<Notifier<Value>&>(*notifier_).build(ref)); }
        const Value& currentState() override { return this->value(); }
        void publishState(Value next) override {
            if (this->isDisposed()) throw std::logic_error("[state] setState após descarte: " + this->provider().name());
            this->publish(std::move(next));
            this->settle();
        }
        Ref& ref() override { return ElementBase::ref(); }

        std::unique_ptr<N> notifier_;
    };
    using ElementType = Element;

    explicit NotifierProvider(std::string name, Lifetime lifetime = Lifetime::keepAlive,
                              Create create = [] { return std::make_unique<N>(); })
        : ProviderBase(std::move(name), lifetime), create_(std::move(create)) {}

    Override overrideWith(Create create) const {
        return {this, [this, create](Container& container) { return std::make_unique<Element>(container, *this, create); }};
    }

private:
    std::unique_ptr<ElementBase> createElement(Container& container) const override {
        return std::make_unique<Element>(container, *this, create_);
    }

    Create create_;
};

// A plain value holder whose writer is whoever its owner hands the notifier to.
template <class T>
class ValueNotifier : public Notifier<T> {
public:
    explicit ValueNotifier(T initial = T{}) : initial_(std::move(initial)) {}
    void set(T next) { this->setState(std::move(next)); }

protected:
    T build(Ref&) override { return initial_; }

private:
    T initial_;
};

}  // namespace brivon::state

namespace brivon::state {

// The recipe of a ValueNotifier holder that starts at `initial`.
template <class T>
class StateProvider : public NotifierProvider<ValueNotifier<T>> {
public:
    StateProvider(std::string name, T initial, Lifetime lifetime = Lifetime::keepAlive)
        : NotifierProvider<ValueNotifier<T>>(std::move(name), lifetime,
                                             [initial] { return std::make_unique<ValueNotifier<T>>(initial); }) {}
};

}  // namespace brivon::state
