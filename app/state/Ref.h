#pragma once

#include "Container.h"
#include "Element.h"

#include <functional>
#include <stdexcept>

namespace brivon::state {

// What a holder's build (and a notifier, for its whole life) uses to reach other holders.
class Ref {
public:
    explicit Ref(ElementBase& owner) : owner_(owner) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    // Reads a holder and rebuilds this one whenever it changes. Only inside a build; the set of
    // watched holders is the one the latest build used.
    template <class P>
    typename P::Value watch(const P& provider) {
        if (!owner_.building_) throw std::logic_error("[state] watch fora do build de " + owner_.provider().name());
        auto& element = owner_.container_.elementFor(provider);
        if (element.building_) throw std::logic_error("[state] dependência circular em " + provider.name());
        element.watchedBy(&owner_);
        return element.value();
    }

    // Reads a holder once, without watching it.
    template <class P>
    typename P::Value read(const P& provider) {
        return owner_.container_.read(provider);
    }

    template <class P>
    typename P::NotifierType& notifier(const P& provider) {
        return owner_.container_.notifier(provider);
    }

    // Listens to a holder until this holder rebuilds or is disposed.
    template <class P, class F>
    void listen(const P& provider, F listener, bool fireImmediately = false) {
        owner_.ownedSubscriptions_.push_back(owner_.container_.listen(provider, std::move(listener), fireImmediately));
    }

    // Runs before the next build and when the holder is disposed.
    void onDispose(std::function<void()> hook) { owner_.disposeHooks_.push_back(std::move(hook)); }

    void invalidate(const ProviderBase& provider) { owner_.container_.invalidate(provider); }
    void invalidateSelf() { owner_.invalidate(); }

    Container& container() { return owner_.container_; }

private:
    ElementBase& owner_;
};

}  // namespace brivon::state
