#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace brivon {

// Runs blocking file work on the global thread pool. Unlike QtConcurrent::run, the future keeps
// the exception's own type, so callers can tell a format error from a file error.
template <class F>
auto runInBackground(F work) -> QFuture<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<R>)
                work();
            else
                promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

// A started promise that the steps of one task share. When the last of them lets go of it
// unfinished, as when a step is dropped because its owner went away, it finishes with `fallback`,
// so that its future always ends with a value.
template <class T>
std::shared_ptr<QPromise<T>> promiseWithFallback(T fallback) {
    std::shared_ptr<QPromise<T>> promise(new QPromise<T>, [fallback = std::move(fallback)](QPromise<T>* dropped) {
        if (!dropped->future().isFinished()) {
            dropped->addResult(fallback);
            dropped->finish();
        }
        delete dropped;
    });
    promise->start();
    return promise;
}

// A future that has already finished with `value`.
template <class T>
QFuture<std::decay_t<T>> finishedFuture(T&& value) {
    return QtFuture::makeReadyFuture(std::forward<T>(value));
}

inline QFuture<void> finishedFuture() {
    return QtFuture::makeReadyFuture();
}

// A future that has already failed with the exception being handled, or with `error`.
template <class T>
QFuture<T> failedFuture(std::exception_ptr error = std::current_exception()) {
    QPromise<T> promise;
    QFuture<T> future = promise.future();
    promise.start();
    promise.setException(error);
    promise.finish();
    return future;
}

}  // namespace brivon
