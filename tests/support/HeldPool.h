#pragma once

#include <QSemaphore>
#include <QThreadPool>

#include <memory>

namespace brivon::testing {

// While it lives, every thread of the pool waits, so that no image load on it can end.
class HeldPool {
public:
    explicit HeldPool(QThreadPool& pool) {
        threads_ = pool.maxThreadCount();
        for (int i = 0; i < threads_; ++i)
            pool.start([started = started_, released = released_] {
                started->release();
                released->acquire();
            });
        started_->acquire(threads_);
    }
    ~HeldPool() { released_->release(threads_); }
    HeldPool(const HeldPool&) = delete;
    HeldPool& operator=(const HeldPool&) = delete;

private:
    // Shared with the waiting threads, which may still hold them once this is gone.
    std::shared_ptr<QSemaphore> started_ = std::make_shared<QSemaphore>();
    std::shared_ptr<QSemaphore> released_ = std::make_shared<QSemaphore>();
    int threads_ = 0;
};

}  // namespace brivon::testing
