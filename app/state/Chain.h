#pragma once

#include "WhenFinished.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>

#include <exception>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace brivon::state {

namespace chain_detail {

template <class T>
struct Unwrapped {
    using type = T;
};
template <class T>
struct Unwrapped<QFuture<T>> {
    using type = T;
};

template <class T>
inline constexpr bool isFuture = false;
template <class T>
inline constexpr bool isFuture<QFuture<T>> = true;

// A promise that always ends: one dropped before it finished fails its future, so nobody who
// waits sees a cancelled future without a result.
template <class T>
class Settled {
public:
    Settled() { promise_.start(); }
    Settled(const Settled&) = delete;
    Settled& operator=(const Settled&) = delete;
    ~Settled() {
        if (!done_) abandon();
    }

    QFuture<T> future() { return promise_.future(); }
    template <class V>
    void succeed(V&& value) {
        promise_.addResult(std::forward<V>(value));
        end();
    }
    void succeed() { end(); }
    void fail(std::exception_ptr error) {
        promise_.setException(std::move(error));
        end();
    }
    void abandon() { fail(std::make_exception_ptr(std::runtime_error("[state] operação abandonada"))); }

private:
    void end() {
        done_ = true;
        promise_.finish();
    }
    QPromise<T> promise_;
    bool done_ = false;
};

template <class T>
void settleFrom(QFuture<T> done, Settled<T>& settled) {
    try {
        if constexpr (std::is_void_v<T>) {
            done.waitForFinished();
            settled.succeed();
        } else {
            settled.succeed(done.result());
        }
    } catch (...) {
        settled.fail(std::current_exception());
    }
}

}  // namespace chain_detail

// Runs `step(finished)` on `context`'s thread once `future` has finished (successfully or not:
// the step reads the result, which rethrows a failure). The returned future gives what the step
// returns: a value, nothing, or the outcome of a future it returns. A step that throws fails it.
//
// The context may be destroyed before the step runs (the step never runs and the future fails as
// abandoned) or while it runs: a dialog's event loop inside the step may close the page it
// belongs to. Then nothing more is built on the context and nothing is called after the step:
// the future gives the value, the nothing or the finished future's outcome the step returned, and
// fails as abandoned when the step returned a future still running (that work goes on unwatched).
template <class T, class F>
auto then(const QFuture<T>& future, QObject* context, F step)
    -> QFuture<typename chain_detail::Unwrapped<std::invoke_result_t<F&, QFuture<T>>>::type> {
    using R = std::invoke_result_t<F&, QFuture<T>>;
    using V = typename chain_detail::Unwrapped<R>::type;
    auto settled = std::make_shared<chain_detail::Settled<V>>();
    QFuture<V> result = settled->future();
    whenFinished(future, context, [settled, alive = QPointer<QObject>(context), step = std::move(step)](QFuture<T> done) mutable {
        try {
            if constexpr (chain_detail::isFuture<R>) {
                R inner = step(done);
                if (alive)
                    whenFinished(inner, alive.data(),
                                 [settled](QFuture<V> finished) { chain_detail::settleFrom(finished, *settled); });
                else if (inner.isFinished())
                    chain_detail::settleFrom(inner, *settled);
                else
                    settled->abandon();
            } else if constexpr (std::is_void_v<R>) {
                step(done);
                settled->succeed();
            } else {
                settled->succeed(step(done));
            }
        } catch (...) {
            settled->fail(std::current_exception());
        }
    });
    return result;
}

// A future that has failed with `error`.
template <class T, class E>
QFuture<T> failedFuture(E error) {
    return QtFuture::makeExceptionalFuture<T>(std::make_exception_ptr(std::move(error)));
}

}  // namespace brivon::state
