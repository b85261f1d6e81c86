#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <utility>

namespace brivon::state {

// Calls `done(future)` on `context`'s thread once the future has finished (also when it already
// has). Nothing is called when `context` is destroyed first.
template <class T, class F>
void whenFinished(const QFuture<T>& future, QObject* context, F done) {
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done = std::move(done)]() mutable {
        watcher->deleteLater();
        done(watcher->future());
    });
    watcher->setFuture(future);
}

}  // namespace brivon::state
