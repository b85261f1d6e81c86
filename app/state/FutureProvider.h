#pragma once

#include "AsyncValue.h"
#include "Container.h"
#include "Element.h"
#include "ProviderBase.h"
#include "Ref.h"

#include <QFuture>
#include <QFutureWatcher>

#include <functional>
#include <memory>
#include <string>

namespace brivon::state {

// An asynchronous derived holder: `build` starts the work and returns its future; readers see
// loading, then the value or the error. Invalidating it (or a change of what its build watched)
// starts the work again while the last value stays readable; a result that arrives after a newer
// build started is dropped. Results of unfinished futures arrive through the event loop.
template <class T>
class FutureProvider : public ProviderBase {
public:
    using Value = AsyncValue<T>;
    using Build = std::function<QFuture<T>(Ref&)>;

    class Element : public ValueElement<AsyncValue<T>> {
    public:
        Element(Container& container, const FutureProvider& provider)
            : ValueElement<AsyncValue<T>>(container, provider), build_(provider.build_) {}

    private:
        void performBuild(Ref& ref) override {
            watcher_.reset();
            std::optional<T> previous;
            if (const auto& stored = this->storedValue(); stored && stored->hasValue()) previous = *stored->valueOrNull();
            QFuture<T> future;
            try {
                future = build_(ref);
            } catch (...) {
                this->publish(AsyncValue<T>::failure(std::current_exception(), std::move(previous)));
                return;
            }
            if (future.isFinished()) {
                this->publish(outcome(future, std::move(previous)));
                return;
            }
            this->publish(AsyncValue<T>::loading(previous));
            watcher_ = std::make_unique<QFutureWatcher<T>>();
            QObject::connect(watcher_.get(), &QFutureWatcherBase::finished, watcher_.get(),
                             [this, future, previous]() mutable {
                                 watcher_.release()->deleteLater();
                                 this->publish(outcome(future, std::move(previous)));
                                 this->settle();
                             });
            watcher_->setFuture(future);
        }

        static AsyncValue<T> outcome(QFuture<T>& future, std::optional<T> previous) {
            try {
                future.waitForFinished();
                if (future.resultCount() == 0) throw std::runtime_error("[state] tarefa terminou sem resultado");
                return AsyncValue<T>::data(future.result());
            } catch (...) {
                return AsyncValue<T>::failure(std::current_exception(), std::move(previous));
            }
        }

        const Build& build_;
        std::unique_ptr<QFutureWatcher<T>> watcher_;
    };
    using ElementType = Element;

    FutureProvider(std::string name, Build build, Lifetime lifetime = Lifetime::keepAlive)
        : ProviderBase(std::move(name), lifetime), build_(std::move(build)) {}

private:
    std::unique_ptr<ElementBase> createElement(Container& container) const override {
        return std::make_unique<Element>(container, *this);
    }

    Build build_;
};

}  // namespace brivon::state
