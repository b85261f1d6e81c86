/*
 * Keeps a graph of cached values, one holder per provider, and brings it up to date in batches. A
 * change first only marks holders: those that read the changed one become dirty, those further on
 * check. The outermost batch then ends in Container::settle(), which refreshes listened holders,
 * calls listeners and drops unused ones; a holder without listeners waits until it is needed.
 * ensureFresh() decides whether a rebuild is due. Dependencies and dependents are plain pointers,
 * so a holder must leave its dependencies' lists before it is freed.
 */
#include "Container.h"

#include "Ref.h"

#include <QtGlobal>

#include <algorithm>
#include <exception>

namespace brivon::state {

// ---- ElementBase ---------------------------------------------------------------------------

ElementBase::ElementBase(Container& container, const ProviderBase& provider)
    : container_(container), provider_(provider), ref_(std::make_unique<Ref>(*this)) {}

ElementBase::~ElementBase() = default;

void ElementBase::ensureFresh() {
    if (disposed_) throw std::logic_error("[state] holder já descartado: " + provider_.name());
    // In check, something further up may have changed. Refreshing the dependencies settles it: one
    // that publishes a new value raises this holder to dirty, and if none does, it turns clean
    // without a rebuild. With A read by B and B by C, invalidating A makes A dirty, B and C check;
    // if A's rebuild publishes nothing, B and C keep their values.
    if (freshness_ == Freshness::check) {
        const auto dependencies = dependencies_;
        for (ElementBase* dependency : dependencies) {
            dependency->ensureFresh();
            if (freshness_ == Freshness::dirty) break;
        }
        if (freshness_ == Freshness::check) freshness_ = Freshness::clean;
    }
    if (freshness_ == Freshness::dirty) rebuild();
}

void ElementBase::rebuild() {
    // Getting here during its own build means that something the holder reads has read it in turn.
    if (building_) throw std::logic_error("[state] dependência circular em " + provider_.name());
    runDisposeHooks();
    const auto previousDependencies = std::exchange(dependencies_, {});
    building_ = true;
    const bool rebuilding = std::exchange(built_, true);
    try {
        // A build that publishes takes the previous error itself, and so hears its recovery.
        performBuild(*ref_);
        error_ = nullptr;
    } catch (...) {
        error_ = std::current_exception();
        if (rebuilding) buildFailed(error_);
    }
    building_ = false;
    // What the build watched is fresh now; changes it caused while being read are in the value.
    freshness_ = Freshness::clean;
    // Old dependencies are let go only after the build, so one that is watched again is not
    // released in between.
    for (ElementBase* dependency : previousDependencies) {
        if (std::find(dependencies_.begin(), dependencies_.end(), dependency) != dependencies_.end()) continue;
        dependency->unwatchedBy(this);
        container_.releaseIfUnused(dependency);
    }
}

void ElementBase::invalidate() {
    Container::Batch batch(container_);
    runDisposeHooks();
    raise(Freshness::dirty);
}

void ElementBase::raise(Freshness level) {
    // Levels only go up here, and a holder being built ignores changes.
    if (building_ || freshness_ >= level) return;
    const bool wasClean = freshness_ == Freshness::clean;
    freshness_ = level;
    // A holder going from check to dirty already told its dependents the first time.
    if (!wasClean) return;
    for (ElementBase* dependent : dependents_) dependent->raise(Freshness::check);
    if (isListened()) container_.scheduleRefresh(this);
}

void ElementBase::valueChanged(std::function<void()> notify) {
    for (ElementBase* dependent : dependents_) dependent->raise(Freshness::dirty);
    container_.queueNotification(std::move(notify));
}

void ElementBase::settle() {
    // The empty batch settles the queues as it ends, unless an outer batch is open, which then
    // does it.
    Container::Batch batch(container_);
}

void ElementBase::listenerAdded() {
    ++listenerCount_;
}

void ElementBase::listenerRemoved() {
    --listenerCount_;
    container_.releaseIfUnused(this);
}

void ElementBase::watchedBy(ElementBase* dependent) {
    if (std::find(dependent->dependencies_.begin(), dependent->dependencies_.end(), this) ==
        dependent->dependencies_.end())
        dependent->dependencies_.push_back(this);
    if (std::find(dependents_.begin(), dependents_.end(), dependent) == dependents_.end())
        dependents_.push_back(dependent);
}

void ElementBase::unwatchedBy(ElementBase* dependent) {
    std::erase(dependents_, dependent);
}

void ElementBase::runDisposeHooks() {
    // The lists are taken out first, so each hook runs once and one registered meanwhile waits for
    // the next round.
    auto hooks = std::exchange(disposeHooks_, {});
    auto subscriptions = std::exchange(ownedSubscriptions_, {});
    subscriptions.clear();
    for (auto& hook : hooks) {
        try {
            hook();
        } catch (...) {
            container_.report("hook de descarte falhou",
                              provider_.name() + ": " + errorText(std::current_exception()).toStdString());
        }
    }
}

void ElementBase::dispose() {
    if (disposed_) return;
    runDisposeHooks();
    disposed_ = true;
    // Expires the tokens in the refresh queue, so settle() skips entries that point here.
    alive_.reset();
    for (ElementBase* dependency : std::exchange(dependencies_, {})) {
        dependency->unwatchedBy(this);
        container_.releaseIfUnused(dependency);
    }
}

// ---- Container ----------------------------------------------------------------------------

Container::Container(std::vector<Override> overrides, std::vector<std::shared_ptr<ContainerObserver>> observers)
    : overrides_(std::move(overrides)), observers_(std::move(observers)) {}

Container::~Container() {
    // From here settle() does nothing and no holder can be created, so creationOrder_ stays
    // unchanged during both walks.
    destroying_ = true;
    // Newest first, so holders go before the holders they were built from.
    for (auto it = creationOrder_.rbegin(); it != creationOrder_.rend(); ++it) {
        auto found = elements_.find(*it);
        if (found != elements_.end()) found->second->dispose();
    }
    // Freed in a second pass, as dispose() of one holder still calls into its dependencies.
    for (auto it = creationOrder_.rbegin(); it != creationOrder_.rend(); ++it) {
        auto found = elements_.find(*it);
        if (found == elements_.end()) continue;
        for (const auto& observer : observers_) observer->didDisposeProvider(**it);
        elements_.erase(found);
    }
}

ElementBase* Container::find(const ProviderBase& provider) const {
    auto it = elements_.find(&provider);
    return it == elements_.end() ? nullptr : it->second.get();
}

ElementBase& Container::elementForBase(const ProviderBase& provider) {
    if (ElementBase* existing = find(provider)) return *existing;
    if (destroying_) throw std::logic_error("[state] container em destruição: " + provider.name());
    // An override changes what creates the holder, not its key: it is stored under the provider
    // that was asked for.
    auto override = std::find_if(overrides_.begin(), overrides_.end(),
                                 [&provider](const Override& entry) { return entry.provider == &provider; });
    auto element = override != overrides_.end() ? override->createElement(*this) : provider.createElement(*this);
    ElementBase& created = *element;
    elements_.emplace(&provider, std::move(element));
    creationOrder_.push_back(&provider);
    for (const auto& observer : observers_) observer->didAddProvider(provider);
    // An autoDispose holder that is still unused at the next settle goes again; until then the
    // returned reference holds.
    releaseCandidates_.push_back(&created);
    return created;
}

void Container::invalidate(const ProviderBase& provider) {
    if (ElementBase* element = find(provider)) element->invalidate();
}

void Container::scheduleRefresh(ElementBase* element) {
    refreshQueue_.push_back({element->aliveToken(), element});
}

void Container::queueNotification(std::function<void()> notification) {
    notifications_.push_back(std::move(notification));
}

void Container::releaseIfUnused(ElementBase* element) {
    // Only queued: the holder may be taken up again before the batch ends, so settle() tests it
    // once more.
    if (element->provider().lifetime() == Lifetime::autoDispose && element->isUnused())
        releaseCandidates_.push_back(element);
    if (batchDepth_ == 0) settle();
}

void Container::report(const char* what, const std::string& name) const {
    qWarning("[state] %s: %s", what, name.c_str());
}

Container::Batch::Batch(Container& container) : container_(container) {
    ++container_.batchDepth_;
}

Container::Batch::~Batch() {
    if (--container_.batchDepth_ == 0) container_.settle();
}

void Container::settle() {
    if (settling_ || destroying_) return;
    settling_ = true;
    ++batchDepth_;
    while (true) {
        // Each turn starts again with the refreshes, so a listener runs only when none is waiting.
        // Releases come last, when a listener may have taken a holder up.
        if (!refreshQueue_.empty()) {
            PendingRefresh pending = refreshQueue_.front();
            refreshQueue_.pop_front();
            // The token is tested before the pointer is used, since the holder may be gone or have
            // lost its listeners after it was queued.
            if (pending.alive.expired() || !pending.element->isListened()) continue;
            try {
                pending.element->ensureFresh();
            } catch (...) {
                report("atualização falhou", errorText(std::current_exception()).toStdString());
            }
            continue;
        }
        if (!notifications_.empty()) {
            auto notification = std::move(notifications_.front());
            notifications_.pop_front();
            try {
                notification();
            } catch (...) {
                report("ouvinte falhou", errorText(std::current_exception()).toStdString());
            }
            continue;
        }
        if (!releaseCandidates_.empty()) {
            // Taken as a whole, since disposing a candidate can queue its dependencies for the
            // next turn.
            auto candidates = std::exchange(releaseCandidates_, {});
            for (ElementBase* candidate : candidates) {
                // A candidate may have been disposed through an earlier one in this list.
                auto it = std::find_if(elements_.begin(), elements_.end(),
                                       [candidate](const auto& entry) { return entry.second.get() == candidate; });
                if (it == elements_.end()) continue;
                if (candidate->provider().lifetime() == Lifetime::autoDispose && candidate->isUnused())
                    disposeNow(candidate);
            }
            continue;
        }
        break;
    }
    --batchDepth_;
    settling_ = false;
}

void Container::disposeNow(ElementBase* element) {
    const ProviderBase& provider = element->provider();
    element->dispose();
    for (const auto& observer : observers_) observer->didDisposeProvider(provider);
    std::erase(creationOrder_, &provider);
    elements_.erase(&provider);
}

}  // namespace brivon::state
